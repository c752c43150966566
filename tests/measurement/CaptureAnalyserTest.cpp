// The analysis on its own (synthetic captures) and its edge cases through whole measurements.
#include "EngineTestRig.h"

#include "measurement/CaptureAnalyser.h"
#include "measurement/TestPattern.h"

#include <gtest/gtest.h>

namespace
{
// The capture buffers below are made exactly this long, so any part of a return that would land
// past this many samples is cut off.
constexpr int patternLength = 24200; // 48 kHz, normal mode
// 24200 / 4 = 6050 is where the analyser is told the pulse block starts; the first test's log
// expects "test pattern start = 6050".
constexpr int offset = patternLength / 4;

// Pairs a freshly generated pattern with a silent capture of the same length, into which each test
// places shifted copies of the pattern.
struct SyntheticCapture
{
    explicit SyntheticCapture (int channels = 1) : capture (channels, patternLength)
    {
        TestPattern::generate (pattern, patternLength);
        // Starts the capture silent, so only the returns and samples a test adds are in it.
        capture.clear();
    }

    /** Adds the pulse block as it returns after the delay, scaled by the gain. */
    void addReturn (int channel, int delay, float gain = 1.0f)
    {
        // Starting at max (0, -delay) lets a negative delay drop the pattern's first -delay
        // samples: delay -1 writes pattern sample 1 to capture sample 0. The bound drops whatever
        // would fall past the capture's end. The whole pattern channel is shifted, and += lets
        // several returns overlap.
        for (int i = std::max (0, -delay); i + delay < patternLength; ++i)
            capture.getWritePointer (channel)[i + delay] += gain * pattern.getSample (0, i);
    }

    // Sets only the two reported device latencies, runs a fresh analyser over the current capture
    // and returns its verdict; channel i is reported under the i-th name.
    RtlResult analyse (int inputLatency, int outputLatency, bool xrun = false)
    {
        RtlResult facts;
        facts.deviceInputLatencySamples = inputLatency;
        facts.deviceOutputLatencySamples = outputLatency;
        const CaptureAnalyser analyser (capture, pattern, offset);
        return analyser.analyse (facts, { "L", "R", "C", "S" }, xrun, false);
    }

    juce::AudioBuffer<float> pattern, capture;
    // Gathers the log lines written while the object lives; the tests look lines up by their
    // prefix.
    LogCapture log;
};
} // namespace

TEST (CaptureAnalyser, AFullScaleReturnPeaksOneSamplePastItsDelay)
{
    SyntheticCapture s;
    s.addReturn (0, 300);
    // 150 + 150 equals the delay, so the return lies inside the reported window.
    const auto result = s.analyse (150, 150);

    EXPECT_TRUE (result.validMeasurement);
    EXPECT_FALSE (result.suspectResult);
    EXPECT_EQ (result.latencySamples, 300);
    EXPECT_NEAR (result.returnLevelDb, 0.0f, 0.01f);
    EXPECT_NEAR (result.correlationFactor, 100.0f * TestPattern::amplitude() * TestPattern::amplitude(), 0.2f);
    EXPECT_EQ (result.activeInput, "L");
    // Asserted rather than expected, so the [0] below never indexes an empty list.
    ASSERT_EQ (s.log.linesStartingWith ("RTL Measurement: Ch = 0, correlation avg").size(), 1);
    // The correlation starts one sample before the pattern start, so a delay of 300 peaks at index
    // 301, which reads as a latency of 300.
    EXPECT_TRUE (s.log.linesStartingWith ("RTL Measurement: Ch = 0, correlation avg")[0]
                     .contains (", correlation peak index = 301, number of peaks = 1, test pattern start = 6050, "
                                "test pattern length = 200"));
}

TEST (CaptureAnalyser, NoDelayIsAFailedCorrelation)
{
    for (int delay : { 0, -1 }) // peaks at index 1 and 0
    {
        SyntheticCapture s;
        // Both peaks fall before the first usable index, so they fail in the window and again in
        // the whole capture, and widenedSearch stays false.
        s.addReturn (0, delay);
        const auto result = s.analyse (150, 150);

        EXPECT_FALSE (result.validMeasurement) << delay;
        EXPECT_TRUE (result.suspectResult);
        EXPECT_EQ (result.latencySamples, -1);
        EXPECT_EQ (result.correlationFactor, 0.0f);
        EXPECT_FALSE (result.widenedSearch);

        // Once in the search window, once in the whole capture.
        EXPECT_EQ (s.log.linesStartingWith ("RTL Measurement: Ch = 0, correlation failed - no RTL measurement").size(), 2);
        EXPECT_EQ (s.log.linesStartingWith ("RTL Measurement: No valid return in the whole capture either").size(), 1);
    }
}

TEST (CaptureAnalyser, FourNearEqualPeaksMakeAValidResultSuspectThreeDoNot)
{
    for (int copies : { 3, 4 })
    {
        SyntheticCapture s;
        // Returns at 1000, 1400, 1800 and 2200. The later copies, at 0.995 of the first, stay
        // above 0.98 of the peak, so each counts as a peak, while the first and strongest sets the
        // latency.
        for (int k = 0; k < copies; ++k)
            s.addReturn (0, 1000 + 400 * k, k == 0 ? 1.0f : 0.995f);

        // 500 + 500 puts the first return exactly on the reported latency.
        const auto result = s.analyse (500, 500);

        EXPECT_TRUE (result.validMeasurement) << copies;
        EXPECT_EQ (result.latencySamples, 1000);
        EXPECT_EQ (result.suspectResult, copies == 4) << copies;
        EXPECT_EQ (s.log.linesStartingWith ("RTL Measurement: Ch = 0, correlation avg")[0]
                       .contains (", number of peaks = " + juce::String (copies) + ","),
                   true);
    }
}

TEST (CaptureAnalyser, TheSuspectBoundsAre99And125PercentTruncated)
{
    struct Case
    {
        int latency, reported, numPeaks;
        bool suspect;
    };
    // The bounds are 0.99 and 1.25 times the reported latency, truncated: for 200 that is 198 to
    // 250. With four peaks even 198 is suspect, and with 0 reported only a latency of 0 passes.
    const Case cases[] = {
        { 197, 199, 1, false }, // 0.99 x 199 = 197.01 -> 197
        { 197, 200, 1, true },  // low bound 198
        { 198, 200, 3, false },
        { 198, 200, 4, true },
        { 250, 200, 1, false }, // high bound included
        { 251, 200, 1, true },
        { 300, 200, 1, true },
        { -1, 200, 1, true }, // an invalid result is always suspect
        { 0, 0, 0, false },
        { 1, 0, 0, true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (CaptureAnalyser::isSuspect (c.latency, c.reported, c.numPeaks), c.suspect)
            << c.latency << " against " << c.reported << " with " << c.numPeaks << " peaks";
}

TEST (CaptureAnalyser, TheStrongestChannelWinsAndTiesKeepTheEarlierOne)
{
    SyntheticCapture s (3);
    // Channel 0 stays silent, so its correlation fails. Channels 1 and 2 tie at half scale, and
    // the earlier one, named "R", is kept.
    s.addReturn (1, 300, 0.5f);
    s.addReturn (2, 300, 0.5f);
    const auto result = s.analyse (150, 150);

    EXPECT_EQ (result.activeInput, "R");
    // 20 × log10 (0.5) ≈ -6.02 dB.
    EXPECT_NEAR (result.returnLevelDb, -6.02f, 0.01f);
    EXPECT_EQ (s.log.linesStartingWith ("RTL Measurement: Ch = 0, correlation failed").size(), 1);
    EXPECT_EQ (s.log.linesStartingWith ("RTL Measurement: Ch = 1, measured RTL = 300").size(), 1);
    EXPECT_EQ (s.log.linesStartingWith ("RTL Measurement: Ch = 2, measured RTL = 300").size(), 1);
}

TEST (CaptureAnalyser, AReturnCloseToTheNoiseIsInvalid)
{
    SyntheticCapture s;
    // A fixed seed gives the same noise, and so the same outcome, on every run.
    juce::Random random (7);
    // Uniform noise within ±0.05 has an RMS of 0.05 / √3 ≈ 0.029, about -31 dB.
    for (int i = 0; i < patternLength; ++i)
        s.capture.setSample (0, i, 0.05f * (2.0f * random.nextFloat() - 1.0f));
    s.addReturn (0, 300, 0.1f); // -20 dB against a noise floor near -31 dB

    const auto result = s.analyse (150, 150);

    EXPECT_EQ (result.latencySamples, -1);
    EXPECT_FALSE (result.validMeasurement);
    // The peak is found but rejected because its level is less than 15 dB above the noise floor.
    EXPECT_LT (result.returnLevelDb, result.noiseFloorDb + 15.0f);
    EXPECT_FALSE (result.widenedSearch);

    // The window holds no valid return, so the whole capture is searched too, in vain.
    EXPECT_EQ (s.log.linesStartingWith ("RTL Measurement: Ch = 0, measured RTL = 300").size(), 2);
    EXPECT_EQ (s.log.linesStartingWith ("RTL Measurement: No valid return in the whole capture either").size(), 1);
}

TEST (CaptureAnalyser, AnEmptyOrNegativeSearchWindowGivesWayToTheWholeCapture)
{
    // Each value, added to an output latency of 0, gives a reported latency of -40 or less. The
    // halved minimum is hugely negative but keeps headroom in int.
    for (int reported : { -40, -41, -42, -1000, std::numeric_limits<int>::min() / 2 })
    {
        SyntheticCapture s (2);
        s.addReturn (0, 300);
        // Channel 1, at half scale, is weaker, so channel 0 ("L") must still win once the search
        // widens.
        s.addReturn (1, 300, 0.5f);
        const auto result = s.analyse (reported, 0);

        EXPECT_TRUE (result.validMeasurement) << reported;
        EXPECT_TRUE (result.suspectResult);
        EXPECT_TRUE (result.widenedSearch);
        EXPECT_EQ (result.latencySamples, 300);
        EXPECT_EQ (result.activeInput, "L");
        EXPECT_NEAR (result.correlationFactor, 50.1f, 0.1f);
        EXPECT_EQ (s.log.linesStartingWith ("RTL Measurement: Ch = 0, measured RTL = 300").size(), 1);
        EXPECT_EQ (s.log.linesStartingWith ("RTL Measurement: Result from the whole capture").size(), 1);
    }
}

TEST (CaptureAnalyser, AHugeReportedLatencySearchesToTheEndOfTheCapture)
{
    SyntheticCapture s;
    // 24200 - 6050 - 50 = 18100, so the returned pulse block starts at 24150 and has only 50 of
    // its samples inside the capture.
    const auto delay = patternLength - offset - 50; // the capture ends inside the returned block
    s.addReturn (0, delay);
    // Two halves of the largest int still sum within int, and the window they describe reaches
    // past the capture's end.
    const auto result = s.analyse (std::numeric_limits<int>::max() / 2, std::numeric_limits<int>::max() / 2);

    EXPECT_TRUE (result.validMeasurement);
    EXPECT_EQ (result.latencySamples, delay);
    EXPECT_TRUE (result.suspectResult);

    // The maximum lies within 99 samples of the window's end: the chart stops there.
    const auto chart = s.log.linesStartingWith ("RTL Measurement: Ch = 0, correlation chart: ")[0]
                           .fromFirstOccurrenceOf ("| ", false, false)
                           .upToLastOccurrenceOf (" |", false, false);
    // There are 101 characters before the maximum and 50 from the maximum on, the last of them at
    // the window's end.
    EXPECT_EQ (chart.length(), 101 + 50);
    EXPECT_EQ (chart[101], (juce::juce_wchar) 0x2588);
}

TEST (CaptureAnalyser, ReturnLevelIsTheMeanOfTheTwelveLargestMagnitudesAgainstThePatternLevel)
{
    SyntheticCapture s;
    const CaptureAnalyser analyser (s.capture, s.pattern, offset);
    auto* data = s.capture.getWritePointer (0);

    // Fewer than twelve samples in the window: all of them.
    data[100] = -0.5f;
    data[101] = 0.25f;
    // The window from 100 to 103 holds three samples with magnitudes 0.5, 0.25 and 0, whose mean
    // is 0.25. The level adds 3 dB to the mean's decibels.
    EXPECT_FLOAT_EQ (analyser.calculateReturnLevel (data, { 100, 103 }), 20.0f * std::log10 (0.25f) + 3.0f);

    // Thirteen peaks, the smallest one first: it drops out.
    for (int k = 0; k < 13; ++k)
        data[1000 + 37 * k] = (k % 2 == 0 ? 1.0f : -1.0f) * (k == 0 ? 0.1f : 0.5f);
    EXPECT_FLOAT_EQ (analyser.calculateReturnLevel (data, { 900, 2000 }), 20.0f * std::log10 (0.5f) + 3.0f);

    // Silence.
    EXPECT_EQ (analyser.calculateReturnLevel (data, { 3000, 4000 }), -247.0f);
    EXPECT_EQ (CaptureAnalyser::levelDb (0.0f), -250.0f);
    // An RMS over zero samples gives 0.
    EXPECT_EQ (CaptureAnalyser::rms (data + 3000, 0), 0.0f);
}

TEST (CaptureAnalyser, TheChartDrawsEachMagnitudeWithItsCharacter)
{
    LogCapture log;
    const float values[] = { 1.0f, -0.99f, 0.98f, 0.97f, -0.8f, 0.6f, 0.45f, 0.3f, 0.15f, 0.05f, 0.049f, 0.0f,
                             std::numeric_limits<float>::quiet_NaN() };
    // The range -5 to 30 yields all thirteen characters, one per value in order.
    CaptureAnalyser::logCorrelationChart ("X: ", values, 13, -5, 30);
    // The range 3 to 0 yields a single character, the one for 0.97.
    CaptureAnalyser::logCorrelationChart ("Y: ", values, 13, 3, 0);
    // A count of zero leaves nothing between the bars.
    CaptureAnalyser::logCorrelationChart ("Z: ", values, 0, 0, 0);

    const auto lines = log.getLines();
    ASSERT_EQ (lines.size(), 3);
    // The second and third characters are the same, so sign is ignored and 0.99 and 0.98 share a
    // band; 0.049, 0 and the non-number all draw as spaces.
    EXPECT_EQ (lines[0], juce::String (juce::CharPointer_UTF8 (
                             "RTL Measurement: X: | \xe2\x96\x88\xe2\x96\x93\xe2\x96\x93##Oo=-\xc2\xb7    |")));
    EXPECT_EQ (lines[1], "RTL Measurement: Y: | # |");
    EXPECT_EQ (lines[2], "RTL Measurement: Z: |  |");
}

//==============================================================================
// The same edge cases through whole measurements on the stand-in driver.

namespace
{
// Each call builds a new rig, so every measurement starts on a fresh engine with the given
// reported latencies and a loopback of delay samples.
RtlResult measureWith (int delay, int inputLatency, int outputLatency, EngineTestRig::Options options = {})
{
    options.inputLatency = inputLatency;
    options.outputLatency = outputLatency;
    EngineTestRig rig (options);
    rig.setLoopback (delay);
    return rig.measure();
}
} // namespace

TEST (AnalysisEdgeCases, AReportedLatencyOfZeroLeavesTheReturnOutsideTheWindowSoTheWholeCaptureIsSearched)
{
    // With nothing reported, the return at 300 turns up only once the whole capture is searched,
    // and it is then marked suspect.
    const auto result = measureWith (300, 0, 0);
    EXPECT_TRUE (result.validMeasurement);
    EXPECT_TRUE (result.suspectResult);
    EXPECT_TRUE (result.widenedSearch);
    EXPECT_NEAR (result.returnLevelDb, 0.0f, 0.05f);
    EXPECT_EQ (result.latencySamples, 300);
}

TEST (AnalysisEdgeCases, ALoopLongerThan125PercentOfTheReportedLatencyIsValidButSuspect)
{
    // 1.25 × (100 + 100) = 250, below the measured 300.
    const auto result = measureWith (300, 100, 100);
    EXPECT_TRUE (result.validMeasurement);
    EXPECT_TRUE (result.suspectResult);
    EXPECT_EQ (result.latencySamples, 300);
}

TEST (AnalysisEdgeCases, TheLowBoundIsTruncated)
{
    EngineTestRig::Options options;
    options.bufferSize = 128;

    // 99 + 100 = 199, and 0.99 × 199 = 197.01 truncates to 197, so 197 passes.
    const auto within = measureWith (197, 99, 100, options);
    EXPECT_TRUE (within.validMeasurement);
    EXPECT_EQ (within.latencySamples, 197);
    EXPECT_FALSE (within.suspectResult);

    // A reported latency of 200 gives a low bound of 198, which 197 falls short of.
    const auto below = measureWith (197, 100, 100, options);
    EXPECT_TRUE (below.validMeasurement);
    EXPECT_EQ (below.latencySamples, 197);
    EXPECT_TRUE (below.suspectResult);
}

TEST (AnalysisEdgeCases, AnXrunMakesTheResultInvalidButTheLogStillShowsTheMeasuredLatency)
{
    EngineTestRig rig;
    rig.setLoopback (300);
    // A count of 5 is the baseline, and the one xrun added while the measurement runs changes it.
    rig.type->setXRunCount (5);

    const auto before = rig.resultsDelivered.load();
    rig.engine->startMeasurement();
    rig.type->addXRuns (1);
    // Waits for one result beyond those already delivered, that is, this measurement's.
    ASSERT_TRUE (rig.waitForResults (before + 1));
    const auto result = rig.engine->getLatestResult();

    EXPECT_TRUE (result.xRunOccurred);
    EXPECT_FALSE (result.validMeasurement);
    EXPECT_EQ (result.latencySamples, -1);
    // The analysis still logs the latency it found, although the result reports -1.
    EXPECT_EQ (rig.log.linesStartingWith ("RTL Measurement: Ch = 0, measured RTL = 300").size(), 1);

    // A driver that counts no xruns (-1) gives a stable baseline.
    rig.type->setXRunCount (-1);
    const auto next = rig.measure();
    EXPECT_FALSE (next.xRunOccurred);
    EXPECT_TRUE (next.validMeasurement);
}

TEST (AnalysisEdgeCases, ANegativeReportedLatencyIsSearchedInTheWholeCaptureNotACrash)
{
    // -41 + 0 is a negative reported latency, so the search must widen to the whole capture.
    const auto result = measureWith (300, -41, 0);
    EXPECT_TRUE (result.validMeasurement);
    EXPECT_TRUE (result.suspectResult);
    EXPECT_TRUE (result.widenedSearch);
    EXPECT_EQ (result.latencySamples, 300);
}
