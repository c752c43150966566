// The console program's work on the stand-in driver: sweeps over sample rates and buffer sizes,
// its three output formats, its checks of what the device offers, and its exit statuses.

#include "cli/ConsoleProgram.h"
#include "LogCapture.h"
#include "TestAudioDeviceType.h"
#include "cli/CliFailure.h"
#include "cli/ResultJson.h"
#include "cli/SweepReport.h"
#include "results/archive/ResultArchiveFormat.h"
#include "results/record/ResultAlert.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>

namespace
{
/** The loop of the stand-in device grows with its buffer size, as a driver's would; it reports
    each direction as the buffer plus a safety offset, so the report matches the loop. */
int loopDelayFor (int bufferSize) { return 2 * bufferSize + 40; }
// Each direction reports the buffer plus 20, so the two directions add up to 2 * bufferSize + 40,
// which is the loop's own delay. At 128 that is 148 + 148 = 296, which is why every result expects
// 0 unreported samples.
int reportedLatencyFor (int bufferSize) { return bufferSize + 20; }

// What one run of the program leaves behind: its exit status, which stays -1 until run() sets it,
// and the text of both streams.
struct ProgramOutput
{
    int status = -1;
    juce::String out, err;
};

class ConsoleProgramTest : public testing::Test
{
protected:
    ConsoleProgramTest()
    {
        TestDeviceSettings settings;
        settings.deviceNames = { "Koord Flex 8", "Second Interface" };
        settings.sampleRates = { 44100.0, 48000.0, 96000.0 };
        settings.bufferSizes = { 64, 128, 256 };
        settings.defaultBufferSize = 128;
        settings.speed = 16.0;
        // Kept so that tests can change the loop, the reported latencies and the device settings
        // after the fixture is built.
        type = TestAudioDeviceType::addTo (manager, "ASIO", settings);
        setLoop (true);
    }

    // Only records the choice. It takes effect at the next opening of the device inside run(),
    // where the loopback is rebuilt from loopEnabled.
    void setLoop (bool enabled)
    {
        loopEnabled = enabled;
    }

    /** Runs the program; with outputRoom, its output takes only that many bytes, as a disk
        that fills up (what does not fit is refused, and the stream says so). */
    ProgramOutput run (juce::StringArray args, std::optional<size_t> outputRoom = std::nullopt)
    {
        // Standard error is collected whole. Only standard output can be limited, since that is
        // where the results go.
        std::ostringstream err;
        // Without outputRoom the limit is the largest size_t, which no test output reaches, so
        // nothing is cut.
        FillingOutput filling (outputRoom.value_or (std::numeric_limits<size_t>::max()));
        std::ostream out (&filling);
        ConsoleProgram program (manager, out, err);
        // Called on each opening of the device, so the loop follows the buffer size actually
        // opened. A sweep over 64, 128 and 256 gets delays of 168, 296 and 552 and reports 84, 148
        // and 276 per direction. Counting openings lets tests check that failures open nothing and
        // that a sweep reopens per setting.
        program.onDeviceOpened = [this] (juce::AudioIODevice& device) {
            const auto buffer = device.getCurrentBufferSizeSamples();
            TestLoopback loop;
            loop.enabled = loopEnabled;
            loop.delaySamples = loopDelayFor (buffer);
            loop.sourceOutput = loopSourceOutput;
            loop.extraDelayOfInput = loopExtraDelay;
            loop.invertedInputs = loopInverted;
            type->setLoopback (loop);
            type->setReportedLatencies (reportedLatencyFor (buffer), reportedLatencyFor (buffer));
            ++devicesOpened;
        };

        ProgramOutput r;
        // The first word stands in the place of the program's name, as argv[0] would, and args
        // follow it.
        r.status = program.run (juce::ArgumentList ("quorvane-cli", args));
        // Only what the limited buffer took is returned, so a cut run shows the truncated text.
        r.out = filling.written;
        r.err = err.str();
        return r;
    }

    /** An output that takes at most so many bytes. */
    struct FillingOutput : std::streambuf
    {
        // No put area is ever set, so the ostream hands every character to overflow() or xsputn(),
        // and the room is counted in one place.
        explicit FillingOutput (size_t roomToUse) : room (roomToUse) {}

        // A single character goes through xsputn so that the same room applies. When the room is
        // used up, xsputn takes 0 bytes and eof is returned, which makes the ostream fail.
        int overflow (int c) override
        {
            // eof is not a character to write. Answering with not_eof reports success without
            // using any room.
            if (c == traits_type::eof())
                return traits_type::not_eof (c);

            return xsputn (reinterpret_cast<const char*> (&c), 1) == 1 ? c : traits_type::eof();
        }

        // Takes as much as fits and reports how much. With room 5 and n 8, it keeps 5 bytes, room
        // becomes 0, and the short count tells the ostream that the write failed, which is how the
        // program can learn that its output was lost.
        std::streamsize xsputn (const char* s, std::streamsize n) override
        {
            const auto taken = std::min ((size_t) n, room);
            written.append (s, taken);
            room -= taken;
            return (std::streamsize) taken;
        }

        // Bytes still allowed. This value only ever decreases.
        size_t room;
        // Everything that fitted, in the order it was written.
        std::string written;
    };

    // A parse failure is recorded as a test failure that shows the text, and whatever was parsed
    // is still returned, so the caller's later checks fail too.
    static juce::var json (const juce::String& text)
    {
        juce::var parsed;
        EXPECT_TRUE (juce::JSON::parse (text, parsed).wasOk()) << text;
        return parsed;
    }

    LogCapture log;
    juce::AudioDeviceManager manager;
    TestAudioDeviceType* type = nullptr;
    // Read at each opening inside run(), not at the moment it is set.
    bool loopEnabled = true;
    int loopSourceOutput = 0;        // the device output that feeds the loop
    juce::Array<int> loopExtraDelay; // per input: samples later than the loop
    juce::BigInteger loopInverted;   // inputs that receive the loop inverted
    // Counts only openings made through run(). Tests that build their own ConsoleProgram or
    // LatencySweep do not add to it.
    int devicesOpened = 0;
};

/** The whitespace-separated cells of the table's result rows (those that start with a rate). */
std::vector<juce::StringArray> tableRows (const juce::String& table)
{
    std::vector<juce::StringArray> rows;
    juce::StringArray lines;
    lines.addLines (table);

    for (auto& line : lines)
    {
        // The summary's rows also start with a rate, so reading stops at its title to keep them
        // out.
        if (line.startsWith ("Summary"))
            break;

        auto cells = juce::StringArray::fromTokens (line, " ", {});
        cells.removeEmptyStrings();
        // Only rows whose first cell is all digits, such as 44100, count. Headings, the device
        // line and the unreported-latency notes are skipped.
        if (! cells.isEmpty() && cells[0].containsOnly ("0123456789"))
            rows.push_back (cells);
    }

    return rows;
}
} // namespace

TEST_F (ConsoleProgramTest, SweepOverTwoRatesAndThreeBufferSizesGivesTheExactLoopOfEverySetting)
{
    // Two rates times three buffers make six settings. Each is opened anew and measured once.
    const auto r = run ({ "--type", "ASIO", "--device", "Koord Flex 8", "--rate", "44100,48000", "--buffer", "64,128,256" });

    ASSERT_EQ (r.status, exitAllValid) << r.out << r.err;
    EXPECT_EQ (devicesOpened, 6) << "the device is reopened for every setting";
    EXPECT_TRUE (r.out.startsWith ("ASIO: input \"Koord Flex 8\", output \"Koord Flex 8\"")) << r.out;

    const auto rows = tableRows (r.out);
    ASSERT_EQ (rows.size(), 6u) << r.out;

    struct Expected
    {
        const char* rate;
        int buffer;
    };
    // Rates vary slowest: all three buffers at 44100 come before 48000, which is the order the
    // table must show.
    const Expected expected[] = { { "44100", 64 }, { "44100", 128 }, { "44100", 256 }, { "48000", 64 }, { "48000", 128 }, { "48000", 256 } };

    for (size_t i = 0; i < 6; ++i)
    {
        const auto& row = rows[i];
        const auto& e = expected[i];
        const auto rate = juce::String (e.rate).getDoubleValue();
        SCOPED_TRACE (row.joinIntoString (" "));

        // Rate, buffer, run, reported, measured, reported ms, measured ms, valid, suspect.
        EXPECT_EQ (row[0], e.rate);
        EXPECT_EQ (row[1], juce::String (e.buffer));
        EXPECT_EQ (row[2], "1");
        // The reported round trip covers both directions. At 64 that is 2 * 84 = 168, equal to the
        // loop, so the unreported column below is 0.
        EXPECT_EQ (row[3], juce::String (2 * reportedLatencyFor (e.buffer)));
        EXPECT_EQ (row[4], juce::String (loopDelayFor (e.buffer)));
        // Milliseconds are shown to three decimals. For example, 168 samples at 44100 Hz give 168
        // * 1000 / 44100 = 3.810.
        EXPECT_EQ (row[5], juce::String (2 * reportedLatencyFor (e.buffer) * 1000.0 / rate, 3));
        EXPECT_EQ (row[6], juce::String (loopDelayFor (e.buffer) * 1000.0 / rate, 3));
        EXPECT_EQ (row[7], "yes");
        EXPECT_EQ (row[8], "no");
        EXPECT_EQ (row[9], "0"); // unreported
    }

    // Only the last setting's line is checked. The newline on each side makes it match a whole
    // line.
    EXPECT_TRUE (r.out.contains ("\nUnreported latency at 48000 Hz, buffer 256: The driver reports exactly the round trip that the loop takes.\n"))
        << r.out;

    // With one run per setting no Summary section appears.
    EXPECT_FALSE (r.out.contains ("Summary")) << "one run per setting needs no summary";
}

TEST_F (ConsoleProgramTest, SeveralRunsGiveEveryFieldOfEveryResultAndASummaryPerSetting)
{
    // Two buffers times three runs give six results, and the summary has one entry per setting,
    // not one per run.
    const auto r = run ({ "--type=ASIO", "--rate=48000", "--buffer", "64,256", "--runs", "3", "--json" });
    ASSERT_EQ (r.status, exitAllValid) << r.out << r.err;

    const auto parsed = json (r.out);
    const auto* results = parsed["results"].getArray();
    const auto* summary = parsed["summary"].getArray();
    ASSERT_NE (results, nullptr);
    ASSERT_NE (summary, nullptr);
    ASSERT_EQ (results->size(), 6);
    ASSERT_EQ (summary->size(), 2);

    for (auto& result : *results)
    {
        // Every field the archive keeps, under the archive's name, and the analysis figures.
        for (const auto& field : storedResultFields())
            EXPECT_TRUE (result.hasProperty (field.name)) << field.name;
        for (const auto& name : ResultJson::analysisFieldNames())
            EXPECT_TRUE (result.hasProperty (name)) << name;
        for (const auto& name : ResultJson::contextFieldNames())
            EXPECT_TRUE (result.hasProperty (name)) << name;
        // The exact count shows that no field outside the three lists appears in a result.
        EXPECT_EQ (result.getDynamicObject()->getProperties().size(),
                   (int) storedResultFields().size() + ResultJson::analysisFieldNames().size()
                       + ResultJson::contextFieldNames().size());

        // The stand-in reports exactly its loop; it has no audio server.
        EXPECT_EQ ((int) result["unreportedLatencySamples"], 0);
        EXPECT_EQ (result["unreportedLatency"].toString(), "The driver reports exactly the round trip that the loop takes.");
        // The field is present, since the context names were checked above, but it holds no value
        // for a device without an audio server.
        EXPECT_TRUE (result["audioServer"].isVoid());
        EXPECT_EQ (result["inputDevice"].toString(), "Koord Flex 8");
        EXPECT_EQ (result["outputDevice"].toString(), "Koord Flex 8");

        const auto buffer = (int) result["bufferSizeSamples"];
        EXPECT_EQ ((int) result["latencySamples"], loopDelayFor (buffer));

        // The digital loop's delay is whole: the fraction finds it to a thousandth, and says so.
        EXPECT_NEAR ((double) result["latencyFractionalSamples"], loopDelayFor (buffer), 0.001);
        // The uncertainty must be above zero yet below a hundredth of a sample, so a reported
        // uncertainty of zero also fails.
        EXPECT_GT ((double) result["latencyUncertaintySamples"], 0.0);
        EXPECT_LT ((double) result["latencyUncertaintySamples"], 0.01);
        EXPECT_TRUE (result["validMeasurement"].isBool());
        EXPECT_TRUE ((bool) result["validMeasurement"]);
        EXPECT_EQ ((double) result["sampleRateHz"], 48000.0);
        EXPECT_EQ (result["deviceTypeName"].toString(), "ASIO");
        EXPECT_EQ (result["deviceName"].toString(), "Koord Flex 8");
        EXPECT_EQ (result["activeInput"].toString(), "Input 1");
        EXPECT_EQ ((int) result["numInputs"], 1);
        EXPECT_EQ ((int) result["numOutputs"], 1);
    }

    // Summary entries follow the order of the buffers given on the command line.
    const int buffers[] = { 64, 256 };
    for (int i = 0; i < 2; ++i)
    {
        const auto& s = summary->getReference (i);
        const auto delay = loopDelayFor (buffers[i]);
        EXPECT_EQ ((int) s["bufferSizeSamples"], buffers[i]);
        EXPECT_EQ ((int) s["runs"], 3);
        EXPECT_EQ ((int) s["validRuns"], 3);
        EXPECT_EQ ((int) s["minimumSamples"], delay);
        EXPECT_EQ ((int) s["maximumSamples"], delay);
        // Three identical runs: the mean equals the delay exactly and the deviation is 0.
        EXPECT_EQ ((double) s["meanSamples"], delay);
        EXPECT_EQ ((double) s["standardDeviationSamples"], 0.0);
        // 48000 Hz is 48 samples per millisecond, so at buffer 64 the delay of 168 gives 3.5 ms.
        EXPECT_NEAR ((double) s["meanMs"], delay / 48.0, 1e-9);
        EXPECT_EQ ((int) s["reportedRoundTripSamples"], 2 * reportedLatencyFor (buffers[i]));
    }
}

TEST_F (ConsoleProgramTest, TableOfSeveralRunsEndsWithTheSummary)
{
    // One setting with two runs: the table has two result rows and then a Summary.
    const auto r = run ({ "--type", "ASIO", "--buffer", "128", "--runs", "2", "--rate", "44100" });
    ASSERT_EQ (r.status, exitAllValid) << r.out << r.err;
    EXPECT_EQ (tableRows (r.out).size(), 2u) << r.out;

    juce::StringArray lines;
    lines.addLines (r.out.fromFirstOccurrenceOf ("Summary", false, false));
    lines.removeEmptyStrings();
    ASSERT_EQ (lines.size(), 3) << r.out; // the rest of the title line, the headings, one setting
    auto cells = juce::StringArray::fromTokens (lines[2], " ", {});
    cells.removeEmptyStrings();
    // At 44100 Hz and buffer 128 the loop is 296 samples in both runs. The sample figures are
    // therefore all 296 with no spread, and each millisecond figure is 296 * 1000 / 44100 = 6.712.
    EXPECT_EQ (cells.joinIntoString (" "), "44100 128 2/2 296 296 296.00 0.00 6.712 6.712 6.712 0.000");
}

TEST_F (ConsoleProgramTest, BufferAllMeasuresEverySizeTheDeviceOffers)
{
    // "all" takes the device's buffer sizes in the order it lists them, giving one result each at
    // the single rate asked.
    const auto r = run ({ "--type", "ASIO", "--rate", "96000", "--buffer", "all", "--json" });
    ASSERT_EQ (r.status, exitAllValid) << r.err;
    const auto parsed = json (r.out);
    const auto* results = parsed["results"].getArray();
    ASSERT_NE (results, nullptr);
    ASSERT_EQ (results->size(), 3);
    EXPECT_EQ ((int) results->getReference (0)["bufferSizeSamples"], 64);
    EXPECT_EQ ((int) results->getReference (1)["bufferSizeSamples"], 128);
    EXPECT_EQ ((int) results->getReference (2)["bufferSizeSamples"], 256);
}

TEST_F (ConsoleProgramTest, WithoutRateAndBufferTheDeviceChoosesAndTheChosenChannelsAreUsed)
{
    // The loop is fed from the second output (index 1), the one that --outputs 2 names, so a valid
    // result shows the program played there.
    loopSourceOutput = 1;
    // The type name is given in lower case and still selects ASIO.
    const auto r = run ({ "--type", "asio", "--outputs", "2", "--inputs", "1,2", "--json" });
    ASSERT_EQ (r.status, exitAllValid) << r.err;
    const auto result = json (r.out)["results"][0];
    EXPECT_EQ ((int) result["bufferSizeSamples"], 128); // the device's default
    EXPECT_GT ((double) result["sampleRateHz"], 0.0);
    // Two inputs were chosen and one output.
    EXPECT_EQ ((int) result["numInputs"], 2);
    EXPECT_EQ ((int) result["numOutputs"], 1);
    EXPECT_EQ ((int) result["latencySamples"], loopDelayFor (128));
}

TEST_F (ConsoleProgramTest, NoLoopGivesInvalidResultsExitStatusOneAndTheReason)
{
    // With the loop off no signal returns. Each run still gives a row, and the status marks some
    // results as invalid.
    setLoop (false);
    const auto r = run ({ "--type", "ASIO", "--buffer", "64", "--runs", "2" });

    EXPECT_EQ (r.status, exitSomeInvalid);
    EXPECT_EQ (tableRows (r.out).size(), 2u) << r.out;
    EXPECT_TRUE (r.out.contains ("Couldn't reliably detect test signal: the return level")) << r.out;
    // Standard error counts the invalid results among all the results and repeats the reason.
    EXPECT_TRUE (r.err.contains ("2 of 2 results are invalid: Couldn't reliably detect test signal: the return level")) << r.err;
    EXPECT_TRUE (r.err.contains ("is not 15 dB above the noise floor")) << r.err;
    EXPECT_TRUE (r.err.contains ("check connections and channel gains")) << r.err;
}

// A dead device ends a setting at once, as it ends a series on the main page: the runs after the
// fault are not made, the results before it are kept, and the report says where and why.
TEST_F (ConsoleProgramTest, ADeviceFaultEndsTheSettingAtOnceAndTheReportSaysWhy)
{
    // Each case breaks the device in its own way through the program's hooks and states how many
    // results must remain.
    struct Case
    {
        const char* name;
        juce::StringArray args;
        std::function<void (ConsoleProgram&)> breakDevice;
        int expectedRuns;
    };

    const Case cases[] = {
        // The device stops during the third of a thousand runs.
        { "stopped", { "--type", "ASIO", "--buffer", "64", "--runs", "1000", "--json" }, [this] (ConsoleProgram& p) {
             // The hook fires before each run. At run 3 the device is stopped, so that run is the
             // last one and is recorded as stopped.
             p.onMeasurementStarting = [this] (const LatencySweep::Step& step) {
                 if (step.run == 3)
                 {
                     EXPECT_TRUE (type->injectStop());
                 }
             };
         },
          3 },
        // A device that is dead from the start (its driver thread went silent): the first run finds
        // out, and the other 999 are never made.
        { "silent from the start", { "--type", "ASIO", "--buffer", "64", "--runs", "1000", "--json" }, [this] (ConsoleProgram& p) {
             // The callbacks stop as soon as the device opens, so the very first run already
             // fails.
             p.onDeviceOpened = [this] (juce::AudioIODevice&) { type->getOpenDevice()->stopCallbacksSilently(); };
         },
          1 },
    };

    // The program is built directly here, not through run(), so the loop and the reported
    // latencies are set once beforehand. The second case's hook replaces onDeviceOpened and could
    // not set them itself.
    TestLoopback loop;
    loop.enabled = true;
    loop.delaySamples = loopDelayFor (64);
    type->setLoopback (loop);
    type->setReportedLatencies (reportedLatencyFor (64), reportedLatencyFor (64));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::ostringstream out, err;
        ConsoleProgram program (manager, out, err);
        // The hooks must be in place before run(), which opens the device and starts measuring.
        c.breakDevice (program);
        const auto status = program.run (juce::ArgumentList ("quorvane-cli", c.args));
        const juce::String said (err.str());

        EXPECT_EQ (status, exitSomeInvalid) << said;
        const auto parsed = json (out.str());
        ASSERT_NE (parsed["results"].getArray(), nullptr) << out.str();
        ASSERT_EQ (parsed["results"].getArray()->size(), c.expectedRuns) << said;

        // The last kept result is the one that the fault ended.
        const auto last = parsed["results"][c.expectedRuns - 1];
        EXPECT_TRUE ((bool) last["deviceStopped"]);
        EXPECT_TRUE (last["failure"].toString().startsWith ("Device was stopped during test: ")) << last["failure"].toString();

        const auto summary = parsed["summary"][0];
        EXPECT_EQ ((int) summary["runs"], c.expectedRuns);
        // runsAsked keeps the requested 1000 beside the number of runs actually made.
        EXPECT_EQ ((int) summary["runsAsked"], 1000);
        EXPECT_EQ (summary["endedEarlyBecause"].toString(), "Device was stopped during test");

        EXPECT_TRUE (said.contains ("buffer 64: measuring ended after " + juce::String (c.expectedRuns) + " of 1000 runs: Device was stopped during test"))
            << said;
        // The count is of invalid results among those made, and the verb follows the count: "1
        // result is", "3 results are".
        EXPECT_TRUE (said.contains ("1 of " + juce::String (c.expectedRuns) + (c.expectedRuns == 1 ? " result is" : " results are")
                                    + " invalid: Device was stopped during test"))
            << said;
    }
}

// The main page and the console program explain a failed result by the same rule: a result with
// both an xrun and a device error is an xrun for both, in the alert, on stderr and in the JSON.
TEST_F (ConsoleProgramTest, TheSameFailedResultGetsTheSameReasonAsOnTheMainPage)
{
    // A result with both faults. The alert names it an xrun.
    RtlResult both;
    both.sampleRateHz = 48000.0;
    both.xRunOccurred = true;
    both.deviceError = true;

    const auto alert = ResultAlert::forResult (both);
    ASSERT_TRUE (alert.has_value());
    EXPECT_EQ (alert->title, "Buffer under/overrun detected");

    std::vector<LatencySweep::Setting> settings (1);
    settings[0].sampleRateHz = 48000.0;
    settings[0].results = { both };
    // The report is built straight from one setting that holds this result, with no device, so its
    // text can be compared with the alert's text.
    const SweepReport report ("ASIO", "Koord Flex 8", "Koord Flex 8", settings);

    // The same title and message, joined by ": ", appear in the invalid summary and in the JSON
    // failure field.
    EXPECT_EQ (report.invalidSummary(), "1 of 1 result is invalid: " + alert->title + ": " + alert->message);
    EXPECT_EQ (json (report.json())["results"][0]["failure"].toString(), alert->title + ": " + alert->message);
    EXPECT_TRUE (report.table().contains (alert->title)) << report.table();
}

TEST_F (ConsoleProgramTest, ExpectTurnsTheProgramIntoACheckForScripts)
{
    // 168 samples at buffer 64.
    const auto loop = loopDelayFor (64);

    struct Case
    {
        juce::String expectation;
        int status;
        juce::String err;
    };
    // Expectations take the form SAMPLES or SAMPLES:TOLERANCE. 160:8 differs by exactly 8 and
    // passes. 160:7 is out by one. 171 with no tolerance is 3 above the measured 168, which is
    // reported as "3 less than the expected".
    const Case cases[] = {
        { juce::String (loop), exitAllValid, {} },
        { juce::String (loop - 8) + ":8", exitAllValid, {} },
        { juce::String (loop - 8) + ":7", exitOutsideExpectation,
          "Run 1 at 48000 Hz, buffer 64: " + juce::String (loop) + " samples, 8 more than the expected " + juce::String (loop - 8) + " (tolerance 7)\n" },
        { juce::String (loop + 3), exitOutsideExpectation,
          "Run 1 at 48000 Hz, buffer 64: " + juce::String (loop) + " samples, 3 less than the expected " + juce::String (loop + 3) + " (tolerance 0)\n" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.expectation);
        const auto r = run ({ "--type", "ASIO", "--rate", "48000", "--buffer", "64", "--expect", c.expectation });
        EXPECT_EQ (r.status, c.status) << r.out << r.err;
        // A met expectation writes nothing to standard error. A missed one writes one line naming
        // the run, the setting and the difference.
        EXPECT_EQ (r.err, c.err);
        EXPECT_EQ (tableRows (r.out).size(), 1u) << "the results are written all the same: " << r.out;
    }

    // An invalid result says nothing about the expectation: the usual status for it.
    setLoop (false);
    // Expecting 1 with no loop: an invalid result takes precedence over the expectation and gives
    // exitSomeInvalid.
    const auto invalid = run ({ "--type", "ASIO", "--buffer", "64", "--expect", "1" });
    EXPECT_EQ (invalid.status, exitSomeInvalid) << invalid.err;

    // Malformed forms: not a number, an empty part on either side of the colon, a negative value,
    // and two colons. Each one is a usage error that names the accepted forms.
    for (auto* bad : { "many", "12:", ":3", "-5", "12:3:4" })
    {
        const auto r = run ({ "--type", "ASIO", "--expect", bad });
        EXPECT_EQ (r.status, exitUsageOrDevice) << bad;
        EXPECT_TRUE (r.err.startsWith ("--expect expects SAMPLES or SAMPLES:TOLERANCE")) << r.err;
    }
}

TEST_F (ConsoleProgramTest, WhatTheDeviceLacksIsAnErrorThatNamesWhatItHas)
{
    struct Case
    {
        juce::StringArray args;
        const char* expected;
    };
    const Case cases[] = {
        { { "--type", "Bogus" }, "Unknown device type \"Bogus\". Device types: ASIO" },
        { { "--type", "ASIO", "--device", "Nope" }, "Unknown input device \"Nope\" for ASIO. Input devices: Koord Flex 8, Second Interface" },
        { { "--type", "ASIO", "--rate", "22050" }, "has no sample rate 22050 Hz. Its sample rates: 44100, 48000, 96000" },
        { { "--type", "ASIO", "--buffer", "100" }, "has no buffer size 100. Its buffer sizes: 64, 128, 256" },
        { { "--type", "ASIO", "--outputs", "3" }, "has no output 3. Its outputs: 1 (Output 1), 2 (Output 2)" },
        { { "--type", "ASIO", "--input", "Koord Flex 8", "--output", "Second Interface" }, "ASIO opens one device for both directions" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto r = run (c.args);
        EXPECT_EQ (r.status, exitUsageOrDevice);
        EXPECT_TRUE (r.err.contains (c.expected)) << r.err;
        // Nothing is written to standard output on these errors.
        EXPECT_TRUE (r.out.isEmpty()) << r.out;
    }

    // All of these are rejected before any device is opened.
    EXPECT_EQ (devicesOpened, 0);
}

TEST_F (ConsoleProgramTest, DeviceThatCannotOpenIsExitStatusTwo)
{
    // The settings are copied, changed and set back, so the next opening fails with this driver
    // text.
    auto settings = type->getSettings();
    settings.openError = "The driver is busy";
    type->setSettings (settings);

    const auto r = run ({ "--type", "ASIO" });
    EXPECT_EQ (r.status, exitUsageOrDevice);
    // The error names the type, the device the program chose (here the first one listed) and the
    // driver's own text.
    EXPECT_TRUE (r.err.contains ("Cannot open the ASIO device \"Koord Flex 8\": The driver is busy")) << r.err;
}

TEST_F (ConsoleProgramTest, UsageErrorsAreExitStatusTwoWithTheUsage)
{
    // Bad values, unknown words, repeated or conflicting options, and options that make no sense
    // with --self-test, --monitor or --matrix. Each must fail before any device opens.
    const juce::StringArray cases[] = {
        { "--bogus" },
        { "stray" },
        { "--runs", "0" },
        { "--runs", "many" },
        { "--runs" },
        { "--rate", "fast" },
        { "--rate", "1.2.3" },
        { "--rate", "48000,." },
        { "--buffer", "64,,128" },
        { "--inputs", "0" },
        { "--json", "--csv" },
        { "--runs", "2", "--runs", "3" },
        { "--device", "A", "--input", "B" },
        { "--list", "--bogus" },
        { "--version", "--bogus" },
        { "--self-test", "--json" },
        { "--self-test", "--runs", "2" },
        { "--self-test", "--rate", "100" },
        { "--monitor", "60", "--every", "0.5" },
        { "--monitor", "60", "--every", "601" },
        { "--every", "5" },
        { "--reopen" },
        { "--monitor", "60", "--runs", "3" },
        { "--monitor", "60", "--buffer", "64,128" },
        { "--monitor", "soon" },
        { "--matrix", "--runs", "2" },
        { "--matrix", "--monitor", "10" },
        { "--matrix", "--rate", "44100,48000" },
    };

    for (auto& args : cases)
    {
        SCOPED_TRACE (args.joinIntoString (" "));
        const auto r = run (args);
        EXPECT_EQ (r.status, exitUsageOrDevice);
        // For errors the usage text goes to standard error, while --help writes it to standard
        // output.
        EXPECT_TRUE (r.err.contains ("Usage: quorvane-cli [options]")) << r.err;
        EXPECT_TRUE (r.out.isEmpty()) << r.out;
    }

    EXPECT_EQ (devicesOpened, 0);
}

TEST_F (ConsoleProgramTest, SelfTestPrintsTheAccuracyTableAndMeetsItsGoalsWithoutADevice)
{
    // The self-test needs no device. Its table is checked by counting the rows that begin with the
    // rate.
    const auto r = run ({ "--self-test", "--rate", "44100" });
    EXPECT_EQ (r.status, exitAllValid) << r.out;
    EXPECT_TRUE (r.out.contains ("Goals: ")) << r.out;
    EXPECT_TRUE (r.out.contains (": all met")) << r.out;
    EXPECT_FALSE (r.out.contains ("MISSED")) << r.out;

    juce::StringArray lines;
    lines.addLines (r.out);
    int rows = 0;
    for (auto& line : lines)
        rows += line.trimStart().startsWith ("44.1 kHz") ? 1 : 0;
    EXPECT_EQ (rows, 12); // 3 noise levels x with and without reverberation x 2 polarities
    EXPECT_EQ (devicesOpened, 0);
}

TEST_F (ConsoleProgramTest, HelpAndVersion)
{
    // Help counts as success and starts with the usage line. Each listed option must appear
    // indented by two spaces.
    const auto help = run ({ "--help" });
    EXPECT_EQ (help.status, exitAllValid);
    EXPECT_TRUE (help.out.startsWith ("Usage: quorvane-cli [options]"));
    for (auto* option : { "--list", "--type", "--input", "--output", "--device", "--rate", "--buffer", "--outputs",
                          "--inputs", "--ext", "--runs", "--json", "--csv", "--help", "--version", "--self-test" })
        EXPECT_TRUE (help.out.contains (juce::String ("  ") + option)) << option;

    const auto version = run ({ "--version" });
    EXPECT_EQ (version.status, exitAllValid);
    // Version writes only its line and one newline to standard output.
    EXPECT_EQ (version.out, juce::String ("quorvane-cli ") + QUORVANE_PROJECT_VERSION + "\n");
    EXPECT_TRUE (version.err.isEmpty());
}

TEST_F (ConsoleProgramTest, ListShowsTypesDevicesChannelsRatesAndBufferSizes)
{
    // Without --type every type is listed. The fixture has only ASIO, with its two devices in the
    // order they were named.
    const auto r = run ({ "--list" });
    ASSERT_EQ (r.status, exitAllValid) << r.err;
    EXPECT_EQ (r.out, "ASIO\n"
                      "  Koord Flex 8\n"
                      "    Inputs:       1 \"Input 1\", 2 \"Input 2\"\n"
                      "    Outputs:      1 \"Output 1\", 2 \"Output 2\"\n"
                      "    Sample rates: 44100, 48000, 96000\n"
                      "    Buffer sizes: 64, 128, 256 (default 128)\n"
                      "  Second Interface\n"
                      "    Inputs:       1 \"Input 1\", 2 \"Input 2\"\n"
                      "    Outputs:      1 \"Output 1\", 2 \"Output 2\"\n"
                      "    Sample rates: 44100, 48000, 96000\n"
                      "    Buffer sizes: 64, 128, 256 (default 128)\n");

    const auto asJson = run ({ "--list", "--json", "--type", "ASIO" });
    ASSERT_EQ (asJson.status, exitAllValid);
    // Index 1 is the second device, and its output index 1 is the second output.
    const auto device = json (asJson.out)["deviceTypes"][0]["devices"][1];
    EXPECT_EQ (device["name"].toString(), "Second Interface");
    EXPECT_EQ (device["outputs"][1].toString(), "Output 2");
    EXPECT_EQ ((int) device["bufferSizes"][2], 256);
    EXPECT_EQ (devicesOpened, 0);
}

TEST_F (ConsoleProgramTest, CsvHasTheResultsFileLayoutAndTheSameValuesAsTheJson)
{
    // Both texts come from one set of results, so that every value can be compared.
    CliOptions options;
    // The sweep is driven directly, so the same set of results feeds both the CSV and the JSON.
    options.typeName = "ASIO";
    options.sampleRates = { 44100.0, 96000.0 };
    options.bufferSizes = { 64, 256 };
    // Two rates, two buffers and two runs make eight results, which with the header give the 9
    // lines checked at the end.
    options.runs = 2;
    LatencySweep sweep (manager, options);
    sweep.onDeviceOpened = [this] (juce::AudioIODevice& device) {
        const auto buffer = device.getCurrentBufferSizeSamples();
        TestLoopback loop;
        // Buffer 256 opens with no loop, so half the results are invalid and the comparison also
        // covers failed results.
        loop.enabled = buffer != 256; // some invalid results too
        loop.delaySamples = loopDelayFor (buffer);
        type->setLoopback (loop);
    };
    auto settings = sweep.plan();
    sweep.measure (settings);
    // A note with quotes and a comma checks that the CSV quotes and escapes its fields.
    settings[0].results[1].notes = "cable \"A\", then B";

    const SweepReport report ("ASIO", "Koord Flex 8", "Koord Flex 8", settings);
    const auto csv = report.csv();
    EXPECT_TRUE (csv.startsWith ("\"Date/Time\", \"Type\", \"Device\", ")) << csv;

    const auto folder = juce::File::createTempFile ("csv");
    ASSERT_TRUE (folder.createDirectory());
    folder.getChildFile ("results.csv").replaceWithText (csv);
    folder.getChildFile ("results.json").replaceWithText (report.json());

    juce::ChildProcess python;
    // The Python script reads both files and compares their values. Exit code 0 means they agree,
    // and its output states the shape it read.
    ASSERT_TRUE (python.start (juce::StringArray { "python3", juce::String (QUORVANE_SOURCE_DIR) + "/tests/cli/compare_csv_with_json.py",
                                                   folder.getChildFile ("results.csv").getFullPathName(),
                                                   folder.getChildFile ("results.json").getFullPathName() }));
    const auto said = python.readAllProcessOutput();
    EXPECT_EQ (python.getExitCode(), 0u) << said;
    EXPECT_TRUE (said.contains ("9 lines of 35 fields")) << said;
    folder.deleteRecursively();
}

TEST_F (ConsoleProgramTest, OutputThatCannotBeWrittenWhollyIsAnErrorOfItsOwn)
{
    // Each case's room is smaller than the full output. The full run first shows that the output
    // really exceeds it, so the cut run must lose some.
    const struct
    {
        juce::StringArray args;
        size_t room;
    } cases[] = {
        { { "--version" }, 0 },
        { { "--help" }, 100 },
        { { "--list", "--json" }, 200 },
        { { "--type", "ASIO", "--rate", "48000", "--buffer", "64,128", "--runs", "2", "--json" }, 1000 },
        { { "--type", "ASIO", "--rate", "48000", "--buffer", "64", "--csv" }, 10 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto whole = run (c.args);
        ASSERT_EQ (whole.status, exitAllValid) << whole.err;
        ASSERT_GT ((size_t) whole.out.getNumBytesAsUTF8(), c.room);

        const auto cut = run (c.args, c.room);
        // Any output that does not fit whole gives exitOutputLost, even --version with no room at
        // all.
        EXPECT_EQ (cut.status, exitOutputLost);
        EXPECT_EQ (cut.err, "The output could not be written: what it should hold is lost\n");
    }

    // Invalid results whose output was lost: the lost output decides the status.
    setLoop (false);
    // Invalid results alone would give exitSomeInvalid. The lost output takes precedence.
    const auto invalid = run ({ "--type", "ASIO", "--rate", "48000", "--buffer", "64", "--json" }, 10);
    EXPECT_EQ (invalid.status, exitOutputLost);
    EXPECT_TRUE (invalid.err.contains ("The output could not be written")) << invalid.err;

    // A usage error writes only to standard error, so zero room on standard output changes
    // nothing.
    const auto usage = run ({ "--bogus" }, 0);
    EXPECT_EQ (usage.status, exitUsageOrDevice); // nothing was to be written
    // The help text itself documents this status.
    EXPECT_TRUE (run ({ "--help" }).out.contains ("74 when the output could not be written"));
}

TEST_F (ConsoleProgramTest, MonitorPrintsALinePerRunThenTheSpreadDriftAndJumpsInEveryFormat)
{
    // Three runs a second apart (the stand-in runs sixteen times faster than real time, and the
    // runs are timed on its clock): a whole-sample loop, steady, without jumps.
    {
        const auto r = run ({ "--type=ASIO", "--rate=48000", "--buffer=64", "--monitor", "3", "--every", "1" });
        ASSERT_EQ (r.status, exitAllValid) << r.out << r.err;
        EXPECT_EQ (devicesOpened, 1) << "the device stays open";

        juce::StringArray lines;
        lines.addLines (r.out);
        const auto delay = juce::String (loopDelayFor (64));
        for (int run = 1; run <= 3; ++run)
        {
            const auto prefix = "Run " + juce::String (run) + " of 3 at ";
            const auto line = lines[run - 1];
            EXPECT_TRUE (line.startsWith (prefix)) << r.out;
            // Each line gives the delay to two decimals, 168.00 at buffer 64.
            EXPECT_TRUE (line.contains (": " + delay + ".00")) << line;
            EXPECT_TRUE (line.endsWith (", valid")) << line;
        }
        EXPECT_TRUE (lines[0].startsWith ("Run 1 of 3 at 0.0 s: ")) << lines[0];
        // The summary block gives the number of runs and valid runs, then the spread with min,
        // max, mean and deviation, then the drift, whose value is not checked here.
        EXPECT_TRUE (r.out.contains ("\nMonitor every 1.0 s for 3.0 s, the device left open:\n  Runs:    3, 3 valid\n  Spread:  min " + delay + ".00, max "
                                     + delay + ".00, mean " + delay + ".00, sd 0.000 samples\n  Drift:   "))
            << r.out;
        EXPECT_TRUE (r.out.endsWith ("\n  Jumps:   0\n")) << r.out;
    }

    // JSON: every result as today, and the monitor's figures beside them.
    {
        // With --reopen the assertion below expects two openings through run()'s hook for three
        // runs.
        const auto r = run ({ "--type=ASIO", "--rate=48000", "--buffer=64", "--monitor=3", "--every=1", "--json", "--reopen" });
        ASSERT_EQ (r.status, exitAllValid) << r.out << r.err;
        EXPECT_EQ (devicesOpened, 2) << "reopening goes through the device manager, not the sweep's opening";

        const auto parsed = json (r.out);
        ASSERT_EQ (parsed["results"].size(), 3);
        ASSERT_EQ (parsed["summary"].size(), 1);
        const auto monitor = parsed["monitor"];
        EXPECT_EQ ((double) monitor["interval_s"], 1.0);
        EXPECT_EQ ((double) monitor["duration_s"], 3.0);
        EXPECT_TRUE ((bool) monitor["reopen"]);
        ASSERT_EQ (monitor["runs"].size(), 3);
        for (int i = 0; i < 3; ++i)
        {
            const auto runJson = monitor["runs"][i];
            EXPECT_EQ ((int) runJson["run"], i + 1);
            EXPECT_TRUE ((bool) runJson["valid"]);
            EXPECT_NEAR ((double) runJson["latency_samples"], loopDelayFor (64), 0.001);
            // With reopening, times come from the wall clock, so each run's time may stray by up
            // to half a second.
            EXPECT_NEAR ((double) runJson["time_s"], i * 1.0, 0.5) << "reopened: the wall clock";
        }
        EXPECT_EQ ((int) monitor["spread"]["valid"], 3);
        EXPECT_TRUE ((bool) monitor["drift"]["known"]);
        // Identical delays in every run: the drift is known and below 1 ppm.
        EXPECT_LT (std::abs ((double) monitor["drift"]["ppm"]), 1.0);
        EXPECT_EQ (monitor["jumps"].size(), 0);
    }

    // CSV: the results file's layout on the output, the summary beside it.
    {
        const auto r = run ({ "--type=ASIO", "--rate=48000", "--buffer=64", "--monitor", "2", "--every", "1", "--csv" });
        ASSERT_EQ (r.status, exitAllValid) << r.out << r.err;
        juce::StringArray lines;
        lines.addLines (r.out.trimEnd());
        // The header plus one line per run. The monitor's summary goes to standard error, beside
        // the CSV.
        EXPECT_EQ (lines.size(), 3) << r.out;
        EXPECT_TRUE (r.err.contains ("Monitor every 1.0 s for 2.0 s, the device left open:\n  Runs:    2, 2 valid\n")) << r.err;
    }
}

TEST_F (ConsoleProgramTest, AnInputAndAnOutputOfTwoDevicesAreNamedAsSeparateClocksBeforeTheFirstRunAndInEveryResult)
{
    // A second type whose inputs and outputs are separate devices, added beside ASIO in the same
    // manager.
    TestDeviceSettings settings;
    settings.deviceNames = { "Player", "Recorder" };
    settings.separateInputsAndOutputs = true;
    settings.speed = 16.0;
    TestAudioDeviceType::addTo (manager, "ALSA", settings);

    const juce::String note = "the input and output are different devices; their clocks can drift apart: use Monitor to see how fast";
    const auto r = run ({ "--type", "ALSA", "--input", "Recorder", "--output", "Player", "--runs", "2", "--json" });
    EXPECT_TRUE (r.err.startsWith ("Note: " + note + "\n")) << r.err;
    // The note appears once on standard error however many runs there are, while each result's
    // notes repeat it.
    EXPECT_EQ (r.err.indexOf (note), r.err.lastIndexOf (note)) << "said once";

    const auto parsed = json (r.out);
    ASSERT_EQ (parsed["results"].size(), 2) << r.out;
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE (parsed["results"][i]["notes"].toString().startsWith (note)) << r.out;

    // One device: no note.
    const auto one = run ({ "--type", "ASIO", "--runs", "1" });
    EXPECT_FALSE (one.err.contains (note)) << one.err;
}

TEST_F (ConsoleProgramTest, MatrixShowsEveryOutputAgainstEveryInputInEveryFormat)
{
    // Output 1 loops into both inputs, into input 2 three samples later and inverted.
    loopExtraDelay = { 0, 3 };
    // Bit 1 is the second input, so Output 1 reaches Input 2 three samples later and inverted.
    // loopSourceOutput stays 0, so Output 2 loops nowhere.
    loopInverted.setBit (1);
    const juce::StringArray args { "--type=ASIO", "--rate=48000", "--buffer=64", "--outputs", "1,2", "--inputs", "1,2", "--matrix" };
    // 168 samples, so Input 2 receives the signal at 171.
    const auto delay = loopDelayFor (64);

    {
        const auto r = run (args);
        EXPECT_EQ (r.status, exitSomeInvalid) << "output 2 loops nowhere: its run is invalid\n"
                                              << r.out << r.err;
        // Each cell gives the delay to two decimals and the return level, and "inv" marks the
        // inverted pair.
        EXPECT_TRUE (r.out.contains ("Output 1        " + juce::String (delay) + ".00 (0.0 dB)  " + juce::String (delay + 3) + ".00 (0.0 dB) inv\n")) << r.out;
        EXPECT_TRUE (r.out.contains ("Output 2        --               --\n")) << r.out;
        EXPECT_TRUE (r.out.contains ("Best input:\n  Output 1: Input 1\n  Output 2: none (no valid return)\n")) << r.out;
        // The valid pairs, 168 and 171, differ by 3.00.
        EXPECT_TRUE (r.out.contains ("Notes:\n  The valid pairs differ by 3.00 samples")) << r.out;
        EXPECT_TRUE (r.out.contains ("  Output 1 -> Input 2: polarity inverted\n")) << r.out;
    }
    {
        auto withJson = args;
        withJson.add ("--json");
        const auto r = run (withJson);
        const auto parsed = json (r.out);
        // One result per output played, not one per pair.
        ASSERT_EQ (parsed["results"].size(), 2) << "a result per output";
        EXPECT_TRUE (parsed["results"][0]["notes"].toString().startsWith ("Matrix: played on Output 1"));
        const auto matrix = parsed["matrix"];
        // Pairs go output by output: index 1 is Output 1 to Input 2, and index 2 is Output 2 to
        // Input 1.
        ASSERT_EQ (matrix["pairs"].size(), 4);
        EXPECT_NEAR ((double) matrix["pairs"][1]["latency_samples"], delay + 3, 0.01);
        EXPECT_TRUE ((bool) matrix["pairs"][1]["inverted"]);
        EXPECT_FALSE ((bool) matrix["pairs"][2]["valid"]);
        EXPECT_EQ (matrix["best_inputs"][0].toString(), "Input 1");
        // Output 2 has no valid return, so its best input is left void.
        EXPECT_TRUE (matrix["best_inputs"][1].isVoid());
        // Two notes: the difference between the valid pairs and the inverted polarity.
        EXPECT_EQ (matrix["notes"].size(), 2);
    }
    {
        auto withCsv = args;
        withCsv.add ("--csv");
        const auto r = run (withCsv);
        juce::StringArray lines;
        lines.addLines (r.out.trimEnd());
        // The header plus four pairs.
        ASSERT_EQ (lines.size(), 5) << r.out;
        EXPECT_EQ (lines[0], "output,input,valid,latency_samples,uncertainty_samples,return_level_db,inverted");
        EXPECT_TRUE (lines[2].startsWith ("\"Output 1\",\"Input 2\",yes," + juce::String (delay + 3) + ".")) << lines[2];
        EXPECT_TRUE (lines[2].endsWith (",yes")) << lines[2];
        // An invalid pair leaves its four value fields empty.
        EXPECT_EQ (lines[3], "\"Output 2\",\"Input 1\",no,,,,");
    }
}
