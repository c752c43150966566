// The one rule for what went wrong: which suspicions a result carries and how a failure reads on
// one line (the console program and the debug log), beside the alert's order (ResultAlertTest).
#include "results/record/RtlResult.h"

#include <gtest/gtest.h>

namespace
{
using Suspicion = ResultVerdict::Suspicion;
using Failure = ResultVerdict::Failure;
} // namespace

TEST (ResultVerdict, EachSuspicionHasItsOwnReasonAndTheyCombine)
{
    struct Case
    {
        int latency, reported, numPeaks;
        bool widened;
        std::vector<Suspicion> expected;
    };

    const Case cases[] = {
        { 300, 300, 1, false, {} },
        { 296, 300, 1, false, { Suspicion::outsideReportedRange } }, // below 99 %
        { 376, 300, 1, false, { Suspicion::outsideReportedRange } }, // above 125 %
        { -1, 300, 0, false, { Suspicion::outsideReportedRange } },  // no latency at all
        { 300, 300, 4, false, { Suspicion::manyPeaksNearTop } },
        { 300, 300, 3, false, {} },
        { 300, 300, 1, true, { Suspicion::foundOnlyByWidening } },
        { 900, 300, 5, true, { Suspicion::outsideReportedRange, Suspicion::manyPeaksNearTop, Suspicion::foundOnlyByWidening } },
    };

    for (const auto& c : cases)
    {
        const auto reasons = ResultVerdict::suspectReasonsOf (c.latency, c.reported, c.numPeaks, c.widened);
        SCOPED_TRACE (juce::String (c.latency) + " against " + juce::String (c.reported));

        // Every suspicion in the catalogue is checked both ways, so a reason that appears without
        // cause fails as surely as one that is missing.
        for (auto s : ResultVerdict::allSuspicions)
            EXPECT_EQ (reasons.contains (s), std::find (c.expected.begin(), c.expected.end(), s) != c.expected.end()) << (int) s;

        // any() must agree with an empty expected list, which covers the first row and the 3-peak
        // row that expect nothing.
        EXPECT_EQ (reasons.any(), ! c.expected.empty());

        RtlResult r;
        r.suspectReasons = reasons;
        // The texts follow the stored reasons one to one: a result carrying n reasons yields n
        // lines.
        EXPECT_EQ (ResultVerdict::suspicionTexts (r).size(), (int) c.expected.size());
    }

    RtlResult r;
    // 900 against 300 is 300 %, far above 125 %, with one peak and no widening, so only the range
    // reason and its single text remain.
    r.suspectReasons = ResultVerdict::suspectReasonsOf (900, 300, 1, false);
    EXPECT_EQ (ResultVerdict::suspicionTexts (r), juce::StringArray ("the measured latency lies outside 99 % to 125 % of the reported round trip"));
}

TEST (ResultVerdict, AFailureReadsOnOneLineWithWhatTheLevelsSay)
{
    RtlResult quiet;
    // A return 10 dB below the noise floor misses the 15 dB margin, so explain names both levels
    // with one decimal.
    quiet.returnLevelDb = -80.0f;
    quiet.noiseFloorDb = -70.0f;
    EXPECT_EQ (ResultVerdict::explain (quiet),
               "Couldn't reliably detect test signal: the return level (-80.0 dB) is not 15 dB above the noise floor (-70.0 dB); "
               "check connections and channel gains");

    // Loud enough, but nowhere at a positive delay.
    RtlResult loud;
    // At -10 dB the return clears the -70 dB floor by 60 dB, so the level reason is not used and
    // the message falls back to the pattern not being found.
    loud.returnLevelDb = -10.0f;
    loud.noiseFloorDb = -70.0f;
    EXPECT_EQ (ResultVerdict::explain (loud),
               "Couldn't reliably detect test signal: the test pattern was not found at a positive delay in the recording; "
               "check connections and channel gains");

    // A device fault beside an xrun: the xrun is the reason, the fault is still known.
    RtlResult both;
    both.xRunOccurred = both.deviceStopped = true;
    // failureOf picks one reason and puts the xrun ahead of the stopped device, while
    // deviceFaultOf still reports the device fault on its own.
    EXPECT_EQ (ResultVerdict::failureOf (both), Failure::xrun);
    EXPECT_EQ (ResultVerdict::deviceFaultOf (both), Failure::deviceStopped);
    EXPECT_EQ (ResultVerdict::explain (both), "Buffer under/overrun detected: Audio is glitching, try changing the buffer size");

    auto fine = quiet;
    // The same low levels marked valid give an empty explanation, so the valid flag decides before
    // any level is looked at.
    fine.validMeasurement = true;
    EXPECT_TRUE (ResultVerdict::explain (fine).isEmpty());
}

TEST (ResultVerdict, AChangedBufferSizeOrRateComesFirstAndSaysWhatItChangedFromAndTo)
{
    struct Case
    {
        int bufferSizeChangedTo;
        double sampleRateChangedTo;
        const char* text;
    };

    // Starting from 256 samples at 48000 Hz, the rows change nothing, the buffer only, the rate
    // only, or both, and with both the two clauses are joined by "and".
    const Case cases[] = {
        { 0, 0.0, "" },
        { 1024, 0.0, "the buffer size changed from 256 to 1024 during the measurement" },
        { 0, 44100.0, "the sample rate changed from 48000 Hz to 44100 Hz during the measurement" },
        { 128, 96000.0, "the buffer size changed from 256 to 128 and the sample rate changed from 48000 Hz to 96000 Hz during the measurement" },
    };

    for (const auto& c : cases)
    {
        RtlResult r;
        r.bufferSizeSamples = 256;
        r.sampleRateHz = 48000.0;
        r.bufferSizeChangedToSamples = c.bufferSizeChangedTo;
        r.sampleRateChangedToHz = c.sampleRateChangedTo;
        // Both flags are set in every row, so the test shows a settings change outranking the
        // xrun, and the xrun being what remains when nothing changed.
        r.xRunOccurred = r.deviceRestarted = true; // what a change brings with it

        EXPECT_EQ (ResultVerdict::settingsChangeText (r), c.text);
        EXPECT_EQ (ResultVerdict::failureOf (r), juce::String (c.text).isEmpty() ? Failure::xrun : Failure::settingsChanged) << c.text;
        // The restart stays known through deviceFaultOf whichever reason failureOf returns.
        EXPECT_EQ (ResultVerdict::deviceFaultOf (r), Failure::deviceRestarted) << "the restart is still known";

        // With an empty change text the explanation is not checked here, since the xrun then
        // decides it.
        if (juce::String (c.text).isNotEmpty())
        {
            EXPECT_EQ (ResultVerdict::explain (r), "Buffer size or sample rate changed during test: " + juce::String (c.text)
                                                       + "; measure again once the buffer size and sample rate stay as they are: a "
                                                         "result holds only for the settings it was measured with");
        }
    }
}
