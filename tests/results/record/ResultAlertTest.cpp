// Which result gets which alert: the first that applies of an xrun, a restart, a stop, an error,
// an undetected signal and a doubt of the analysis; none for a valid result it does not doubt.
#include "results/record/ResultAlert.h"

#include <gtest/gtest.h>

namespace
{
struct AlertCase
{
    const char* name;
    std::function<void (RtlResult&)> change;
    const char* title; // nullptr: no alert
};

std::ostream& operator<< (std::ostream& os, const AlertCase& c) { return os << c.name; }

RtlResult valid()
{
    RtlResult r;
    r.validMeasurement = true;
    r.latencySamples = 300;
    return r;
}

const AlertCase alertCases[] = {
    { "valid", [] (RtlResult&) {}, nullptr },
    { "valid but suspect", [] (RtlResult& r) { r.suspectResult = true; }, nullptr },
    { "xrun", [] (RtlResult& r) { r.xRunOccurred = true; r.validMeasurement = false; }, "Buffer under/overrun detected" },
    { "xrun before a restart", [] (RtlResult& r) { r.xRunOccurred = r.deviceRestarted = true; }, "Buffer under/overrun detected" },
    { "restart", [] (RtlResult& r) { r.deviceRestarted = true; r.validMeasurement = false; }, "Device was restarted during test" },
    { "restart before a stop", [] (RtlResult& r) { r.deviceRestarted = r.deviceStopped = true; }, "Device was restarted during test" },
    { "stop", [] (RtlResult& r) { r.deviceStopped = true; r.validMeasurement = false; }, "Device was stopped during test" },
    { "stop before an error", [] (RtlResult& r) { r.deviceStopped = r.deviceError = true; }, "Device was stopped during test" },
    { "error", [] (RtlResult& r) { r.deviceError = true; r.validMeasurement = false; }, "Device error occurred during test" },
    { "no signal", [] (RtlResult& r) { r.validMeasurement = false; }, "Couldn't reliably detect test signal" },
    { "earlier arrival", [] (RtlResult& r) { r.analysisDoubt = RtlResult::AnalysisDoubt::earlierArrival; r.analysisDoubtText = "an earlier arrival at 1000 samples was measured"; }, "An earlier arrival was measured" },
    { "xrun before an earlier arrival", [] (RtlResult& r) { r.xRunOccurred = true; r.validMeasurement = false; r.analysisDoubt = RtlResult::AnalysisDoubt::earlierArrival; }, "Buffer under/overrun detected" },
    { "clipped", [] (RtlResult& r) { r.analysisDoubt = RtlResult::AnalysisDoubt::clipped; r.analysisDoubtText = "the return is clipped"; }, "The return is clipped" },
    { "figure not supported", [] (RtlResult& r) { r.validMeasurement = false; r.analysisDoubt = RtlResult::AnalysisDoubt::figureNotSupported; r.analysisDoubtText = "the correlation peak cannot fix the latency"; }, "Couldn't reliably detect test signal" },
};

class ResultAlerts : public testing::TestWithParam<AlertCase>
{
};
} // namespace

TEST_P (ResultAlerts, TheFirstThatAppliesOrNone)
{
    auto r = valid();
    GetParam().change (r);
    const auto alert = ResultAlert::forResult (r);

    if (GetParam().title == nullptr)
    {
        EXPECT_FALSE (alert.has_value());
    }
    else
    {
        ASSERT_TRUE (alert.has_value());
        EXPECT_EQ (alert->title, GetParam().title);
        EXPECT_TRUE (alert->message.isNotEmpty());

        // The analysis' own reason, as a sentence, is part of the message.
        if (r.analysisDoubtText.isNotEmpty() && ! r.xRunOccurred)
        {
            EXPECT_TRUE (alert->message.contains (r.analysisDoubtText.substring (1) + ".")) << alert->message;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Results, ResultAlerts, testing::ValuesIn (alertCases));

TEST (ResultAlert, AnUndetectedSignalShowsTheLevelsItHas)
{
    RtlResult r;
    r.returnLevelDb = -62.04f;
    r.noiseFloorDb = -70.0f;
    EXPECT_EQ (ResultAlert::forResult (r)->message,
               "Check connections and channel gains\n\nReturn level: -62.0 dB\nNoise floor: -70.0 dB\n");

    r.returnLevelDb = -200.0f;
    r.noiseFloorDb = -250.0f;
    EXPECT_EQ (ResultAlert::forResult (r)->message, "Check connections and channel gains\n\n");
}
