// The console program as a script runs it: the built program on the private JACK server that
// scripts/test starts (named in JACK_DEFAULT_SERVER), checked against jack_iodelay; and both
// programs' answers that need no device.

#include "ChildProgram.h"
#include "JackTestTools.h"
#include "ScopedTmpfs.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
ChildProgram runConsoleProgram (const juce::StringArray& args, const juce::StringArray& environment = {})
{
    juce::StringArray command { QUORVANE_CLI_PATH };
    command.addArray (args);
    return ChildProgram::run (command, environment);
}

juce::var parseJson (const juce::String& text)
{
    juce::var parsed;
    EXPECT_TRUE (juce::JSON::parse (text, parsed).wasOk()) << text;
    return parsed;
}

bool anyXrun (const juce::var& results)
{
    if (auto* list = results.getArray())
        for (auto& r : *list)
            if ((bool) r["xRunOccurred"])
                return true;
    return false;
}
} // namespace

TEST (ConsoleProgramCommandLine, HelpVersionAndBadOptionsOfBothPrograms)
{
    const auto version = runConsoleProgram ({ "--version" });
    EXPECT_EQ (version.exitStatus, 0);
    EXPECT_EQ (version.out, juce::String ("quorvane-cli ") + QUORVANE_PROJECT_VERSION + "\n");

    const auto help = runConsoleProgram ({ "--help" });
    EXPECT_EQ (help.exitStatus, 0);
    EXPECT_TRUE (help.out.startsWith ("Usage: quorvane-cli [options]")) << help.out;

    const auto bad = runConsoleProgram ({ "--bogus" });
    EXPECT_EQ (bad.exitStatus, 2);
    EXPECT_TRUE (bad.out.isEmpty());
    EXPECT_TRUE (bad.err.startsWith ("Unknown option --bogus\n")) << bad.err;
    EXPECT_TRUE (bad.err.contains ("Usage: quorvane-cli [options]")) << bad.err;

    // The app answers before it opens a window or takes its single-instance lock.
    const auto appVersion = ChildProgram::run ({ QUORVANE_APP_PATH, "--version" }, { "DISPLAY=" });
    EXPECT_EQ (appVersion.exitStatus, 0);
    EXPECT_EQ (appVersion.out, juce::String ("Quorvane ") + QUORVANE_PROJECT_VERSION + "\n");

    const auto appHelp = ChildProgram::run ({ QUORVANE_APP_PATH, "--help" }, { "DISPLAY=" });
    EXPECT_EQ (appHelp.exitStatus, 0);
    EXPECT_TRUE (appHelp.out.startsWith ("Usage: Quorvane [--help | --version]")) << appHelp.out;
}

/** The console program with its stdout sent where the shell redirection says ("> FILE", ">&-"). */
ChildProgram runConsoleProgramInto (const juce::String& redirection, const juce::StringArray& args, const juce::StringArray& environment = {})
{
    juce::StringArray command { "/bin/sh", "-c", "exec \"$0\" \"$@\" " + redirection, QUORVANE_CLI_PATH };
    command.addArray (args);
    return ChildProgram::run (command, environment);
}

TEST (ConsoleProgramCommandLine, OutputThatCannotBeWrittenIsExitStatus74)
{
    const struct
    {
        const char* redirection;
        juce::StringArray args;
        const char* reason;
    } cases[] = {
        { "> /dev/full", { "--version" }, "No space left on device" },
        { "> /dev/full", { "--help" }, "No space left on device" },
        { ">&-", { "--version" }, "stdout is closed" },
        { ">&-", { "--list" }, "stdout is closed" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.redirection + (" " + c.args.joinIntoString (" ")));
        const auto r = runConsoleProgramInto (c.redirection, c.args);
        EXPECT_EQ (r.exitStatus, 74);
        EXPECT_TRUE (r.err.startsWith ("The output could not be written")) << r.err;
        EXPECT_TRUE (r.err.contains (c.reason)) << r.err;
    }

    // Written whole: 0 as before.
    EXPECT_EQ (runConsoleProgramInto ("> /dev/null", { "--version" }).exitStatus, 0);

    // "1.2" was taken from this.
    const auto rate = runConsoleProgram ({ "--rate", "1.2.3" });
    EXPECT_EQ (rate.exitStatus, 2);
    EXPECT_TRUE (rate.err.startsWith ("--rate expects numbers above 0, not \"1.2.3\"")) << rate.err;
}

class ConsoleProgramOnJack : public testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv ("QUORVANE_JACK_SERVER") == nullptr)
            GTEST_SKIP() << "needs the private JACK server that scripts/test starts";

        ASSERT_TRUE (patchbay.isOpen()) << "no JACK server named " << std::getenv ("QUORVANE_JACK_SERVER");
        ASSERT_TRUE (home.createDirectory());
    }

    void TearDown() override
    {
        latent.reset();
        home.deleteRecursively();
    }

    void startLatentClient (int extraFrames)
    {
        latent = std::make_unique<LatentClient> (patchbay, extraFrames);
        ASSERT_TRUE (latent->hasPorts());
    }

    /** The program with HOME in a folder of the test's own, which must stay empty. */
    ChildProgram run (const juce::StringArray& args)
    {
        return runConsoleProgram (args, { "HOME=" + home.getFullPathName() });
    }

    /** Runs it again while the non-real-time dummy driver missed a deadline: such a result is
        rightly invalid, but says nothing about the loop. */
    ChildProgram runWithoutXruns (const juce::StringArray& args)
    {
        ChildProgram r;
        for (int attempt = 0; attempt < 40; ++attempt)
        {
            r = run (args);
            if (r.exitStatus != 1 || ! anyXrun (parseJson (r.out)["results"]))
                break;
            std::cout << "xrun during attempt " << attempt + 1 << ", measuring again\n";
        }
        return r;
    }

    Patchbay patchbay;
    std::unique_ptr<LatentClient> latent;
    juce::File home = juce::File::createTempFile ("home");
};

TEST_F (ConsoleProgramOnJack, ThreeRunsThroughALatentClientEqualJackIoDelay)
{
    constexpr int extra = 100;
    startLatentClient (extra);

    const auto reference = IoDelayReference::measure (patchbay, "latent");
    ASSERT_GT (reference, 0);

    const auto r = runWithoutXruns ({ "--type", "JACK", "--input", "latent", "--output", "latent", "--json", "--runs", "3" });
    std::cout << "jack_iodelay: " << reference << " frames\n"
              << r.out << r.err;
    ASSERT_EQ (r.exitStatus, 0) << r.err;
    EXPECT_TRUE (r.err.isEmpty()) << "no progress when stderr is not a terminal: " << r.err;

    const auto parsed = parseJson (r.out);
    const auto* results = parsed["results"].getArray();
    ASSERT_NE (results, nullptr);
    ASSERT_EQ (results->size(), 3);

    for (auto& result : *results)
    {
        EXPECT_TRUE ((bool) result["validMeasurement"]);
        EXPECT_EQ ((int) result["latencySamples"], reference);
        EXPECT_EQ (result["deviceTypeName"].toString(), "JACK");
        EXPECT_EQ ((double) result["sampleRateHz"], 48000.0);
        EXPECT_EQ ((int) result["bufferSizeSamples"], 256);

        // Where it ran: jackd, as its library reports it, and the devices.
        EXPECT_EQ (result["audioServer"].toString(), "JACK");
        EXPECT_TRUE (result["jackLibraryVersion"].toString().isNotEmpty());
        EXPECT_FALSE (result["jackLibraryVersion"].toString().contains ("PipeWire"));
        EXPECT_EQ (result["inputDevice"].toString(), "latent");
        EXPECT_EQ ((int) result["unreportedLatencySamples"],
                   reference - (int) result["deviceInputLatencySamples"] - (int) result["deviceOutputLatencySamples"]);
    }

    const auto summary = parsed["summary"][0];
    EXPECT_EQ ((int) summary["runs"], 3);
    EXPECT_EQ ((int) summary["validRuns"], 3);
    EXPECT_EQ ((int) summary["minimumSamples"], reference);
    EXPECT_EQ ((int) summary["maximumSamples"], reference);
    EXPECT_EQ ((double) summary["standardDeviationSamples"], 0.0);

    EXPECT_EQ (home.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 0)
        << "the console program writes nothing into the application's folder";
    EXPECT_FALSE (home.getChildFile (".config").exists());
}

TEST_F (ConsoleProgramOnJack, SystemPortsOfTheDummyDriverHaveNoLoop)
{
    ChildProgram r;
    for (int attempt = 0; attempt < 40; ++attempt)
    {
        r = run ({ "--type", "JACK", "--input", "system", "--output", "system" });
        if (! r.err.contains ("Buffer under/overrun detected"))
            break;
    }

    EXPECT_EQ (r.exitStatus, 1) << r.out << r.err;
    EXPECT_TRUE (r.out.contains ("JACK: input \"system\", output \"system\"")) << r.out;
    EXPECT_TRUE (r.err.startsWith ("1 of 1 result is invalid: Couldn't reliably detect test signal: the return level")) << r.err;
}

TEST_F (ConsoleProgramOnJack, UnknownDeviceListsTheDevicesThatExist)
{
    startLatentClient (10);
    const auto r = run ({ "--type", "JACK", "--device", "nowhere" });
    EXPECT_EQ (r.exitStatus, 2);
    EXPECT_TRUE (r.out.isEmpty());
    EXPECT_TRUE (r.err.startsWith ("Unknown input device \"nowhere\" for JACK. Input devices: ")) << r.err;
    EXPECT_TRUE (r.err.contains ("system")) << r.err;
    EXPECT_TRUE (r.err.contains ("latent")) << r.err;

    const auto wrongRate = run ({ "--type", "JACK", "--device", "system", "--rate", "44100" });
    EXPECT_EQ (wrongRate.exitStatus, 2);
    EXPECT_TRUE (wrongRate.err.contains ("has no sample rate 44100 Hz. Its sample rates: 48000")) << wrongRate.err;

    const auto list = run ({ "--list", "--type", "JACK" });
    EXPECT_EQ (list.exitStatus, 0) << list.err;
    EXPECT_TRUE (list.out.startsWith ("JACK\n  ")) << list.out;
    EXPECT_TRUE (list.out.contains ("  latent\n    Inputs:       1 \"output\"\n    Outputs:      1 \"input\"\n")) << list.out;
}

TEST_F (ConsoleProgramOnJack, AJsonRunOntoAFullDiskIsExitStatus74)
{
    ScopedTmpfs disk (256 * 1024);
    ASSERT_TRUE (disk.isMounted()) << "mounting a tmpfs needs root";
    startLatentClient (10);

    const auto results = disk.getFolder().getChildFile ("results.json");
    const auto filler = disk.fillUntilFree (0);
    const auto r = runConsoleProgramInto ("> '" + results.getFullPathName() + "'",
                                          { "--type", "JACK", "--input", "latent", "--output", "latent", "--json", "--runs", "3" },
                                          { "HOME=" + home.getFullPathName() });

    EXPECT_EQ (r.exitStatus, 74) << r.err;
    EXPECT_TRUE (r.err.contains ("The output could not be written (No space left on device)")) << r.err;
}

TEST_F (ConsoleProgramOnJack, AMonitorOfThirtyRunsThroughALatentClientShowsNoDriftAndNoJumps)
{
    constexpr int extra = 100;
    startLatentClient (extra);
    const auto reference = IoDelayReference::measure (patchbay, "latent");
    ASSERT_GT (reference, 0);

    const auto r = run ({ "--type", "JACK", "--input", "latent", "--output", "latent", "--json", "--monitor", "30", "--every", "1" });
    ASSERT_TRUE (r.exitStatus == 0 || r.exitStatus == 1) << r.err;

    const auto parsed = parseJson (r.out);
    const auto monitor = parsed["monitor"];
    ASSERT_EQ (monitor["runs"].size(), 30) << r.out;
    ASSERT_EQ (parsed["results"].size(), 30);

    // The dummy driver without real-time scheduling misses a deadline now and then: such a run
    // is rightly invalid and stays out of the figures; every valid one is the loop's.
    int valid = 0;
    for (int i = 0; i < 30; ++i)
    {
        const auto runJson = monitor["runs"][i];
        if (! (bool) runJson["valid"])
            continue;
        ++valid;
        EXPECT_NEAR ((double) runJson["latency_samples"], reference, 0.01);
    }
    std::cout << "valid runs: " << valid << " of 30; drift " << (double) monitor["drift"]["ppm"] << " +- "
              << (double) monitor["drift"]["uncertainty_ppm"] << " ppm over " << (double) monitor["runs"][29]["time_s"] << " s\n";
    // On a virtual machine whose host is busy the dummy driver's periods come late up to twice a
    // second (seen here, idle): most runs can see an xrun (26 of 30 once). Three valid ones
    // across the thirty seconds still fix the drift to well under a part per million (four gave
    // 0 +- 0.005 ppm).
    ASSERT_GE (valid, 3);

    EXPECT_EQ (monitor["jumps"].size(), 0) << r.out;
    ASSERT_TRUE ((bool) monitor["drift"]["known"]);
    EXPECT_LT (std::abs ((double) monitor["drift"]["ppm"]), 0.1);
    EXPECT_LE (std::abs ((double) monitor["drift"]["ppm"]), (double) monitor["drift"]["uncertainty_ppm"] + 1.0e-9);
    // The dummy driver's clock keeps real time but for the periods an xrun skips (1.1 s over the
    // thirty runs, seen on a host that made it miss two periods a second).
    EXPECT_NEAR ((double) monitor["runs"][29]["time_s"], 29.0, 2.0) << "the server's clock keeps real time";
}

namespace
{
/** A JACK server of the test's own on the dummy driver, stopped with SIGTERM (and waited for). */
struct OwnJackServer
{
    explicit OwnJackServer (juce::String serverName) : name (std::move (serverName)) {}
    ~OwnJackServer() { stop(); }

    bool start()
    {
        pid = fork();
        if (pid == 0)
        {
            setenv ("JACK_NO_AUDIO_RESERVATION", "1", 1);
            const auto fd = open ("/dev/null", O_WRONLY);
            dup2 (fd, 1);
            dup2 (fd, 2);
            execlp ("jackd", "jackd", "--no-realtime", "--name", name.toRawUTF8(), "-d", "dummy", "-r", "48000", "-p", "256", "-C", "2",
                    "-P", "2", (char*) nullptr);
            _exit (127);
        }

        // It answers before its driver's ports are registered: wait for those.
        for (int i = 0; i < 150; ++i)
        {
            juce::ChildProcess lsp;
            if (lsp.start (juce::StringArray { "env", "JACK_DEFAULT_SERVER=" + name, "JACK_NO_START_SERVER=1", "jack_lsp" }))
                if (const auto ports = lsp.readAllProcessOutput(); ports.contains ("system:playback_1") && ports.contains ("system:capture_1"))
                    return true;
            juce::Thread::sleep (100);
        }
        return false;
    }

    void stop()
    {
        if (pid <= 0)
            return;
        kill (pid, SIGTERM);
        int status = 0;
        waitpid (pid, &status, 0);
        pid = -1;
    }

    juce::String name;
    pid_t pid = -1;
};
} // namespace

TEST (ConsoleProgramOnARestartedJackServer, AMonitorThatReopensTheDeviceOutlivesARestartOfTheServerWithoutAHang)
{
    if (std::system ("command -v jackd >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs jackd";

    OwnJackServer server ("quorvane-monitor-restart-" + juce::String (getpid()));
    ASSERT_TRUE (server.start());
    const auto home = juce::File::createTempFile ("home");
    ASSERT_TRUE (home.createDirectory());

    ChildProgram r;
    std::thread program ([&] {
        r = runConsoleProgram ({ "--type", "JACK", "--device", "system", "--monitor", "10", "--every", "1", "--reopen", "--json" },
                               { "JACK_DEFAULT_SERVER=" + server.name, "JACK_NO_START_SERVER=1", "HOME=" + home.getFullPathName() });
    });

    // The server goes away after a few runs and comes back a moment later.
    juce::Thread::sleep (3000);
    server.stop();
    juce::Thread::sleep (1500);
    const auto restarted = server.start();
    program.join();
    server.stop();
    home.deleteRecursively();
    ASSERT_TRUE (restarted);

    ASSERT_TRUE (r.finished) << "the program hung: " << r.err;
    EXPECT_EQ (r.exitStatus, 1) << "the system ports hold no loop: " << r.err;
    const auto parsed = parseJson (r.out);
    ASSERT_EQ (parsed["monitor"]["runs"].size(), 10) << r.out << r.err;

    // Some runs failed while the server was away; the last ones measured on the new server again.
    int failedReopenings = 0;
    for (int i = 0; i < 10; ++i)
        failedReopenings += parsed["results"][i]["notes"].toString().startsWith ("The device could not be reopened") ? 1 : 0;
    std::cout << failedReopenings << " of 10 runs found no server to reopen\n";
    EXPECT_GE (failedReopenings, 1) << r.out;
    const auto last = parsed["results"][9];
    EXPECT_FALSE ((bool) last["deviceError"]) << r.out;
    EXPECT_EQ (last["deviceTypeName"].toString(), "JACK");
    // It measured the silent system ports: no signal, unless an xrun of the dummy driver came
    // first (it ranks first).
    const auto failure = last["failure"].toString();
    EXPECT_TRUE (failure.startsWith ("Couldn't reliably detect test signal") || failure.startsWith ("Buffer under/overrun detected")) << failure;
}

TEST_F (ConsoleProgramOnJack, AMatrixThroughALatentClientHoldsItsOnePairAtJackIoDelay)
{
    constexpr int extra = 64;
    startLatentClient (extra);
    const auto reference = IoDelayReference::measure (patchbay, "latent");
    ASSERT_GT (reference, 0);

    const auto r = runWithoutXruns ({ "--type", "JACK", "--input", "latent", "--output", "latent", "--matrix", "--json" });
    ASSERT_EQ (r.exitStatus, 0) << r.out << r.err;
    const auto parsed = parseJson (r.out);
    ASSERT_EQ (parsed["results"].size(), 1);
    const auto matrix = parsed["matrix"];
    ASSERT_EQ (matrix["pairs"].size(), 1) << r.out;
    EXPECT_TRUE ((bool) matrix["pairs"][0]["valid"]);
    EXPECT_NEAR ((double) matrix["pairs"][0]["latency_samples"], reference, 0.01);
    EXPECT_FALSE ((bool) matrix["pairs"][0]["inverted"]);
    EXPECT_EQ (matrix["notes"].size(), 0);
    EXPECT_TRUE (parsed["results"][0]["notes"].toString().startsWith ("Matrix: played on ")) << r.out;
}
