// The fast correlation must not change a single figure of the analysis: on the captures of the
// other tests and of the accuracy table, the direct sums and the FFT give the same peak lag,
// count of near peaks, validity, verdict, fraction and log (the average's last digit aside).
#include "LogCapture.h"
#include "SimulatedCapture.h"

#include "measurement/CorrelationStatistics.h"
#include "measurement/TestPattern.h"
#include "measurement/simulation/AccuracyCondition.h"

#include <gtest/gtest.h>

#include <regex>

namespace
{
// Clears whatever method `analyseWith` forced when the test leaves its scope, including after a
// failed ASSERT. Without it, the last forced method would carry over into tests run later in the
// same process.
struct MethodGuard
{
    ~MethodGuard() { CorrelationStatistics::clearForcedMethod(); }
};

// One analysis run: the result, plus every line it logged, with the correlation average masked.
struct Outcome
{
    RtlResult result;
    juce::StringArray log;
};

// The `LogCapture` is built before the method is forced and lives until the return. It therefore
// holds exactly the lines of this one analysis. The capture is passed as const, so the same
// capture feeds both the direct run and the fast run.
Outcome analyseWith (CorrelationStatistics::Method method, const SimulatedCapture& capture, int reported)
{
    LogCapture log;
    CorrelationStatistics::forceMethod (method);
    Outcome o;
    // Splits the reported round trip into two parts that always add back to it. The first part
    // gets the lower half and the second part gets the rest. For example, 1001 becomes 500 + 501
    // and 1000000 becomes 500000 + 500000.
    o.result = capture.analyse (reported / 2, reported - reported / 2);

    // The average of all lags is rounded differently; everything else must be the same.
    for (auto& line : log.getLines())
        o.log.add (std::regex_replace (line.toStdString(), std::regex ("correlation avg = -?[0-9.]+"), "correlation avg = *"));
    return o;
}

void expectSame (const Outcome& direct, const Outcome& fast, const std::string& what)
{
    const auto& d = direct.result;
    const auto& f = fast.result;
    EXPECT_EQ (f.latencySamples, d.latencySamples) << what;
    EXPECT_EQ (f.validMeasurement, d.validMeasurement) << what;
    EXPECT_EQ (f.suspectResult, d.suspectResult) << what;
    EXPECT_EQ (f.analysisDoubt, d.analysisDoubt) << what;
    EXPECT_EQ (f.activeInput, d.activeInput) << what;
    // Compares the float's bytes rather than using `==`. A -0 against a +0 therefore counts as a
    // difference, and a NaN on both sides counts as equal.
    EXPECT_EQ (std::memcmp (&f.correlationFactor, &d.correlationFactor, sizeof (float)), 0) << what;
    EXPECT_EQ (f.latencyFractionalSamples, d.latencyFractionalSamples) << what;
    EXPECT_EQ (f.latencyUncertaintySamples, d.latencyUncertaintySamples) << what;
    // The whole arrays must match: the same lines, in the same order and the same number.
    EXPECT_EQ (fast.log, direct.log) << what;
}
} // namespace

// Covers 2 rates × 2 noise margins × 2 reverberations × 2 polarities × 3 fractions, which is 48
// captures.
TEST (FastCorrelation, TheAccuracyTablesCapturesGiveTheSameAnalysis)
{
    MethodGuard guard;
    for (double rate : { 44100.0, 192000.0 })
        for (double aboveNoise : { 60.0, 16.0 })
            for (double rt60 : { 0.0, 0.8 })
                for (bool inverted : { false, true })
                    for (int fraction : { 0, 10, 19 })
                    {
                        const AccuracyCondition condition { rate, aboveNoise, rt60, inverted };
                        const auto loop = condition.loopFor (fraction, 0, false, 5);
                        SimulatedCapture capture (rate);
                        capture.addInput (loop);
                        capture.addUnusedInput (-70.0, 3);

                        const auto what = juce::String (rate) + " Hz, " + juce::String (aboveNoise) + " dB, RT60 " + juce::String (rt60)
                                        + (inverted ? ", inverted" : "") + ", fraction " + juce::String (fraction);
                        // Both methods analyse the same capture with the same reported latency, so
                        // only the correlation method differs between the two outcomes.
                        expectSame (analyseWith (CorrelationStatistics::Method::direct, capture, AccuracyCondition::wholeDelay),
                                    analyseWith (CorrelationStatistics::Method::fast, capture, AccuracyCondition::wholeDelay),
                                    what.toStdString());
                    }
}

TEST (FastCorrelation, TheOtherTestsCapturesGiveTheSameAnalysis)
{
    MethodGuard guard;

    struct Case
    {
        const char* name;
        std::function<void (SimulatedCapture&)> build;
        int reported;
    };

    // Builds a capture from (delay, level in dB) pairs. The first pair is the main arrival, and
    // the second pair's level is stored relative to the first. For example, {1000.3, -12} and
    // {1060.8, -6} give a second arrival 6 dB louder. The list must not be empty, and any pair
    // after the second is ignored.
    const auto withReturns = [] (std::vector<std::pair<double, double>> returns, double noiseDb) {
        // Captures the pairs by value, because the builder runs after `withReturns` has returned.
        return [returns, noiseDb] (SimulatedCapture& c) {
            SimulatedLoop::Settings s;
            s.delaySamples = returns[0].first;
            s.gainDb = returns[0].second;
            s.noiseDb = noiseDb;
            if (returns.size() > 1)
            {
                s.secondArrivalDelaySamples = returns[1].first;
                s.secondArrivalLevelDb = returns[1].second - returns[0].second;
            }
            c.addInput (s);
        };
    };

    // The reported values include zero and a value far beyond the capture, so both methods face
    // the edge cases of the search window.
    const Case cases[] = {
        { "full-scale return", withReturns ({ { 300.0, 0.0 } }, -250.0), 300 },
        { "near-equal peaks", withReturns ({ { 1000.0, 0.0 }, { 1400.0, -0.04 } }, -250.0), 1000 },
        { "equal peaks", withReturns ({ { 1000.0, -6.0 }, { 1300.0, -6.0 } }, -250.0), 1000 },
        { "a reported latency of zero", withReturns ({ { 300.0, 0.0 } }, -80.0), 0 },
        { "a huge reported latency", withReturns ({ { 18000.0, -3.0 } }, -80.0), 1000000 },
        { "a louder reflection", withReturns ({ { 1000.3, -12.0 }, { 1060.8, -6.0 } }, -60.0), 1000 },
        { "a return close to the noise", withReturns ({ { 1000.6, -20.0 } }, -36.0), 1000 },
        { "a silent input beside a return", [] (SimulatedCapture& c) {
             c.addUnusedInput (-250.0, 1);
             SimulatedLoop::Settings s;
             s.delaySamples = 777.7;
             c.addInput (s);
         },
          800 },
        { "a hissing spare input", [] (SimulatedCapture& c) {
             SimulatedLoop::Settings s;
             s.delaySamples = 1000.3;
             s.gainDb = -30.0;
             s.noiseDb = -90.0;
             c.addInput (s);
             c.addUnusedInput (-20.0, 99);
         },
          1000 },
    };

    for (const auto& c : cases)
    {
        // Each case gets a fresh 48 kHz capture, so no input carries over from the previous case.
        SimulatedCapture capture (48000.0);
        c.build (capture);
        expectSame (analyseWith (CorrelationStatistics::Method::direct, capture, c.reported),
                    analyseWith (CorrelationStatistics::Method::fast, capture, c.reported), c.name);
    }
}
