// The latency that the driver does not report: the signed difference, its words, and the
// corrections for each server (jackd's -I and -O, PipeWire's latency.internal.rate).

#include "measurement/UnreportedLatency.h"
#include "EngineTestRig.h"
#include "measurement/AudioServer.h"

#include <gtest/gtest.h>

namespace
{
// Builds a valid result at 48000 Hz, where 48 samples make one millisecond. The expected
// milliseconds below are therefore samples / 48.
RtlResult resultOf (int measured, int reportedIn, int reportedOut, const char* type = "JACK")
{
    RtlResult r;
    r.deviceTypeName = type;
    r.sampleRateHz = 48000.0;
    r.latencySamples = measured;
    r.validMeasurement = true;
    r.deviceInputLatencySamples = reportedIn;
    r.deviceOutputLatencySamples = reportedOut;
    return r;
}

// The version string alone decides the server kind. The test below shows that one containing
// "using PipeWire" is read as PipeWire, and its version is taken from inside the parentheses.
const AudioServer jackd = AudioServer::fromJackLibraryVersion ("1.9.21");
const AudioServer pipeWire = AudioServer::fromJackLibraryVersion ("3.0.0.0 (using PipeWire 0.3.65)");
} // namespace

TEST (AudioServer, ToldApartByWhatTheJackLibraryReports)
{
    EXPECT_EQ (jackd.kind, AudioServer::Kind::jackd);
    EXPECT_EQ (jackd.name(), "JACK");
    EXPECT_EQ (jackd.version(), "1.9.21");
    EXPECT_EQ (jackd.describe ("JACK"), "JACK 1.9.21");

    EXPECT_EQ (pipeWire.kind, AudioServer::Kind::pipeWire);
    EXPECT_EQ (pipeWire.name(), "PipeWire's JACK layer");
    EXPECT_EQ (pipeWire.version(), "0.3.65");
    EXPECT_EQ (pipeWire.describe ("JACK"), "PipeWire's JACK layer 0.3.65 (JACK library 3.0.0.0 (using PipeWire 0.3.65))");

    // Other device types have no server; no JACK library is read for them.
    const auto alsa = AudioServer::forDeviceType ("ALSA");
    EXPECT_EQ (alsa.kind, AudioServer::Kind::none);
    EXPECT_TRUE (alsa.libraryVersion.isEmpty());
    EXPECT_EQ (alsa.describe ("ALSA"), "no audio server (ALSA)");

    // This test program links jackd's library.
    EXPECT_EQ (AudioServer::forDeviceType ("JACK").kind, AudioServer::Kind::jackd);
    EXPECT_TRUE (AudioServer::loadedJackLibraryVersion().isNotEmpty());
}

// The unreported part is the measurement minus both reported latencies. For example, 1256 - (256 +
// 256) = 744 samples, and 744 / 48 = 15.5 ms. A negative value such as 2024 - 2144 = -120 is
// worded as over-reporting.
TEST (UnreportedLatency, StatesTheSignedDifferenceInWordsAndMilliseconds)
{
    struct Case
    {
        int measured, reportedIn, reportedOut;
        juce::int64 samples;
        const char* statement;
        const char* shortText;
    };
    // The cases cover a positive difference, a negative one, the singular "1 sample", an exact
    // match, and a driver that reports zero on both sides.
    const Case cases[] = {
        { 1256, 256, 256, 744, "The loop adds 744 samples (15.500 ms) that the driver does not report.", "744 samples (15.500 ms) unreported" },
        { 2024, 1072, 1072, -120, "The driver reports 120 samples (2.500 ms) more than the loop takes.", "120 samples (2.500 ms) over-reported" },
        { 257, 128, 128, 1, "The loop adds 1 sample (0.021 ms) that the driver does not report.", "1 sample (0.021 ms) unreported" },
        { 512, 256, 256, 0, "The driver reports exactly the round trip that the loop takes.", "Reported latency matches the loop" },
        { 256, 0, 0, 256, "The driver reports no latency at all: all 256 samples (5.333 ms) of the loop are unreported.",
          "Nothing reported: 256 samples (5.333 ms) unreported" },
    };

    for (auto& c : cases)
    {
        const UnreportedLatency u (resultOf (c.measured, c.reportedIn, c.reportedOut), jackd);
        SCOPED_TRACE (c.statement);
        ASSERT_TRUE (u.isKnown());
        EXPECT_EQ (u.samples(), c.samples);
        EXPECT_DOUBLE_EQ (u.milliseconds(), c.samples / 48.0);
        // However the difference is split between input and output, the two shares must add back
        // to the whole.
        EXPECT_EQ (u.inputShare() + u.outputShare(), c.samples);
        EXPECT_EQ (u.statement(), c.statement);
        EXPECT_EQ (u.shortText(), c.shortText);
    }
}

// An invalid measurement must yield no statement, no correction and no lines, even though its
// reported latencies are set.
TEST (UnreportedLatency, InvalidResultsSayNothing)
{
    auto r = resultOf (1256, 256, 256);
    r.validMeasurement = false;
    r.latencySamples = -1;
    const UnreportedLatency u (r, jackd);
    EXPECT_FALSE (u.isKnown());
    EXPECT_TRUE (u.statement().isEmpty());
    EXPECT_TRUE (u.correction().isEmpty());
    EXPECT_TRUE (u.lines().isEmpty());
}

// The split puts the smaller half on the input: 745 gives 372 + 373. An over-report of 120 gives
// 60 and 60.
TEST (UnreportedLatency, CorrectionsForEachServerHalfOnInputHalfOnOutput)
{
    // 745 unreported: 372 on the input, 373 on the output.
    const auto result = resultOf (1257, 256, 256);

    const auto forJackd = UnreportedLatency (result, jackd).correction();
    ASSERT_EQ (forJackd.size(), 2);
    EXPECT_EQ (forJackd[0], "Assuming the unreported part lies half on the input and half on the output (372 + 373 samples):");
    EXPECT_TRUE (forJackd[1].startsWith ("jackd: ")) << forJackd[1];
    EXPECT_TRUE (forJackd[1].endsWith (" -I 372 -O 373")) << forJackd[1];

    // PipeWire corrections name each node by the device names passed in: the input device as
    // Audio/Source and the output device as Audio/Sink.
    const auto forPipeWire = UnreportedLatency (result, pipeWire, "Built-in Audio", "USB Interface").correction().joinIntoString ("\n");
    EXPECT_TRUE (forPipeWire.contains ("pw-cli set-param <id of \"Built-in Audio\" (Audio/Source)> ProcessLatency '{ rate = 372 }'"))
        << forPipeWire;
    EXPECT_TRUE (forPipeWire.contains ("pw-cli set-param <id of \"USB Interface\" (Audio/Sink)> ProcessLatency '{ rate = 373 }'"))
        << forPipeWire;
    EXPECT_TRUE (forPipeWire.contains ("monitor.alsa.rules = [")) << forPipeWire;
    EXPECT_TRUE (forPipeWire.contains ("{ matches = [ { node.description = \"Built-in Audio\" media.class = \"Audio/Source\" } ] "
                                       "actions = { update-props = { latency.internal.rate = 372 } } }"))
        << forPipeWire;
    EXPECT_TRUE (forPipeWire.contains ("latency.internal.rate = 373")) << forPipeWire;

    // A double quote in a device name must be escaped with a backslash inside the quoted
    // node.description.
    const auto quotedName = UnreportedLatency (result, pipeWire, "Studio \"B\"", "Studio \"B\"").correction().joinIntoString ("\n");
    EXPECT_TRUE (quotedName.contains ("node.description = \"Studio \\\"B\\\"\"")) << quotedName;

    // A default-constructed server with an ALSA result gets an explanation rather than a setting.
    const auto forAlsa = UnreportedLatency (resultOf (1257, 256, 256, "ALSA"), {}).correction().joinIntoString ("\n");
    EXPECT_TRUE (forAlsa.contains ("No audio server setting applies to ALSA devices")) << forAlsa;

    // Over-reported: lower what was set, never below 0.
    const auto lower = UnreportedLatency (resultOf (2024, 1072, 1072), jackd).correction().joinIntoString ("\n");
    EXPECT_TRUE (lower.contains ("over-report lies half on the input and half on the output (60 + 60 samples)")) << lower;
    EXPECT_TRUE (lower.contains ("lower the ALSA backend's -I and -O by 60 and 60 (not below 0)")) << lower;
    const auto lowerPw = UnreportedLatency (resultOf (2024, 1072, 1072), pipeWire).correction().joinIntoString ("\n");
    EXPECT_TRUE (lowerPw.contains ("lower the latency.internal.rate of the device's nodes by 60")) << lowerPw;

    // Nothing reported at all: said instead of a correction; nothing to correct: no lines.
    const auto nothing = UnreportedLatency (resultOf (256, 0, 0), pipeWire).correction();
    ASSERT_EQ (nothing.size(), 1);
    EXPECT_TRUE (nothing[0].startsWith ("No setting corrects this: the driver reports no latency at all")) << nothing[0];
    EXPECT_FALSE (nothing[0].contains ("latency.internal.rate"));
    // A zero difference has nothing to correct, so there are no lines at all.
    EXPECT_TRUE (UnreportedLatency (resultOf (512, 256, 256), pipeWire).correction().isEmpty());
}

TEST (UnreportedLatency, TheEngineLogsItAfterEachValidResult)
{
    // With 150 + 150 reported and a 400-sample loop, 100 samples are unreported. At the rig's rate
    // that is 2.083 ms, matching 100 / 48.
    EngineTestRig rig; // reports 150 + 150
    rig.setLoopback (400);
    const auto result = rig.measure();
    ASSERT_TRUE (result.validMeasurement);
    ASSERT_EQ (result.latencySamples, 400);

    const auto lines = rig.log.linesStartingWith ("RTL Measurement: ");
    const auto statement = lines.indexOf ("RTL Measurement: The loop adds 100 samples (2.083 ms) that the driver does not report.");
    ASSERT_GE (statement, 0) << lines.joinIntoString ("\n");
    // The correction's explanatory line is expected two log lines after the statement.
    EXPECT_TRUE (lines[statement + 2].contains ("No audio server setting applies to ASIO devices")) << lines[statement + 2];

    // An invalid result has nothing to say about it.
    rig.log.clear();
    // A second argument of 0 makes the measurement invalid, as the next line checks. After that,
    // no statement may reach the cleared log.
    rig.setLoopback (400, 0.0f);
    EXPECT_FALSE (rig.measure().validMeasurement);
    EXPECT_FALSE (rig.log.getLines().joinIntoString ("\n").contains ("the driver does not report"));
}
