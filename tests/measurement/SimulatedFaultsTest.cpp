// The analysis against loops chosen each to show one fault, with the truth known to the last
// digit: the channel, the arrival, the polarity, the fraction and the verdict must all be right.
#include "LogCapture.h"
#include "SimulatedCapture.h"

#include <gtest/gtest.h>

namespace
{
using Doubt = RtlResult::AnalysisDoubt;

struct FaultCase
{
    const char* name;
    SimulatedLoop::Settings loop;       // input 1
    double unusedInputNoiseDb = -250.0; // an input 2 that only hisses, when above -200
    bool valid = true;
    bool suspect = false;
    Doubt doubt = Doubt::none;
    bool inverted = false;
    double tolerance = 0.05; // of the fractional figure, in samples
};

std::ostream& operator<< (std::ostream& os, const FaultCase& c) { return os << c.name; }

SimulatedLoop::Settings loop (double delay, double gainDb, double noiseDb)
{
    SimulatedLoop::Settings s;
    s.delaySamples = delay;
    s.gainDb = gainDb;
    s.noiseDb = noiseDb;
    s.seed = 7;
    return s;
}

std::vector<FaultCase> faultCases()
{
    std::vector<FaultCase> cases;

    // An unused input that hisses correlates more, by chance, than a clean return 30 dB down.
    cases.push_back ({ "hissing spare input", loop (1000.3, -30.0, -90.0), -20.0 });

    // A reflection 6 dB louder than the direct sound, 60 samples (1.25 ms) later.
    auto reflection = loop (1000.3, -12.0, -60.0);
    reflection.secondArrivalDelaySamples = 1060.8;
    reflection.secondArrivalLevelDb = 6.0;
    cases.push_back ({ "louder reflection", reflection, -250.0, true, true, Doubt::earlierArrival });

    auto inverted = loop (1000.25, -6.0, -46.0);
    inverted.invertPolarity = true;
    cases.push_back ({ "inverted return", inverted, -250.0, true, false, Doubt::none, true });

    cases.push_back ({ "fraction 0.5", loop (1000.5, -6.0, -66.0), -250.0, true, false, Doubt::none, false, 0.01 });

    // Driven 6 dB past full scale into the converter's limit.
    auto clipped = loop (1000.6, 6.0, -60.0);
    clipped.clipLevel = 1.0;
    cases.push_back ({ "clipping", clipped, -250.0, true, true, Doubt::clipped, false, 0.5 });

    auto hum = loop (1000.7, -6.0, -70.0);
    hum.humDb = -40.0;
    hum.humHarmonics = 7;
    hum.dcOffset = 0.05;
    cases.push_back ({ "mains hum and DC offset", hum });

    auto drift = loop (1000.1, -6.0, -60.0);
    drift.driftPpm = 40.0; // the pattern meets 0.29 sample more than the delay at the start
    cases.push_back ({ "clock drift", drift });

    auto dropout = loop (1000.9, -6.0, -60.0);
    dropout.dropoutStart = 2000;
    dropout.dropoutLength = 512;
    cases.push_back ({ "dropout before the pattern", dropout });

    return cases;
}

class SimulatedFaults : public testing::TestWithParam<FaultCase>
{
};

std::string caseName (const testing::TestParamInfo<FaultCase>& p)
{
    return juce::String (p.param.name).toLowerCase().replaceCharacter (' ', '_').replaceCharacter ('.', '_').toStdString();
}
} // namespace

TEST_P (SimulatedFaults, TheAnalysisFindsTheRightChannelArrivalAndFraction)
{
    const auto& c = GetParam();
    LogCapture log;
    SimulatedCapture capture (48000.0);
    capture.addInput (c.loop);
    if (c.unusedInputNoiseDb > -200.0)
        capture.addUnusedInput (c.unusedInputNoiseDb, 99);

    const auto result = capture.analyse (500, 500);
    const auto truth = capture.truthOf (c.loop);

    ASSERT_EQ (result.validMeasurement, c.valid) << log.getLines().joinIntoString ("\n");
    EXPECT_EQ (result.activeInput, "Input 1");
    EXPECT_EQ (result.invertedPolarity, c.inverted);
    EXPECT_EQ (result.suspectResult, c.suspect) << result.analysisDoubtText;
    EXPECT_EQ (result.analysisDoubt, c.doubt) << result.analysisDoubtText;

    EXPECT_LT (std::abs (result.latencySamples - truth), 1.0) << "whole figure " << result.latencySamples << ", truth " << truth;
    EXPECT_NEAR (result.latencyFractionalSamples, truth, c.tolerance);
    EXPECT_LE (std::abs (result.latencyFractionalSamples - truth), result.latencyUncertaintySamples)
        << "the stated uncertainty " << result.latencyUncertaintySamples << " must hold the truth";

    if (c.doubt != Doubt::none)
    {
        EXPECT_EQ (log.linesStartingWith ("RTL Measurement: Ch = 0, " + result.analysisDoubtText).size(), 1) << result.analysisDoubtText;
    }
}

INSTANTIATE_TEST_SUITE_P (Analysis, SimulatedFaults, testing::ValuesIn (faultCases()), caseName);

TEST (SimulatedFaults, ReflectionsUpTo6dBLouderDoNotReplaceTheDirectSoundAndNoSideLobePassesForAnArrival)
{
    // Louder reflections from 50 samples on, at every offset: the direct sound is measured.
    for (int extra : { 50, 73, 120, 199, 260 })
    {
        for (double level : { 0.0, 3.0, 6.0 })
        {
            auto l = loop (1000.4, -12.0, -60.0);
            l.secondArrivalDelaySamples = l.delaySamples + extra + 0.3;
            l.secondArrivalLevelDb = level;
            SimulatedCapture capture (48000.0);
            capture.addInput (l);
            const auto result = capture.analyse (500, 500);

            ASSERT_TRUE (result.validMeasurement) << extra << " samples, " << level << " dB";
            EXPECT_LT (std::abs (result.latencySamples - 1000.4), 1.0) << extra << " samples, " << level << " dB";
            EXPECT_NEAR (result.latencyFractionalSamples, 1000.4, 0.05) << extra << " samples, " << level << " dB";
        }
    }

    // A single return with a reverberant tail: its side lobes and the tail's must not pass for
    // an earlier arrival.
    for (std::uint64_t seed = 1; seed <= 10; ++seed)
    {
        auto l = loop (1000.2, -6.0, -66.0);
        l.reverbRt60Seconds = 0.5;
        l.directToReverberantDb = 6.0;
        l.seed = seed;
        SimulatedCapture capture (48000.0);
        capture.addInput (l);
        const auto result = capture.analyse (500, 500);
        EXPECT_NE (result.analysisDoubt, Doubt::earlierArrival) << result.analysisDoubtText;
        if (result.validMeasurement)
        {
            EXPECT_LT (std::abs (result.latencySamples - 1000.2), 1.0);
        }
    }
}
