// Which result gets which alert: the first that applies of a changed buffer size or rate, an xrun, a restart, a stop, an error,
// an undetected signal and a doubt of the analysis; none for a valid result it does not doubt.
#include "results/record/ResultAlert.h"

#include <gtest/gtest.h>

namespace
{
// One row of the alert table: a change to the valid baseline and the alert it must produce.
struct AlertCase
{
    const char* name;
    // Applied to the result from valid() before the alert is computed.
    std::function<void (RtlResult&)> change;
    const char* title;   // nullptr: no alert
    const char* message; // the whole message
};

// Lets gtest print a failing parameter by its case name instead of as raw bytes.
std::ostream& operator<< (std::ostream& os, const AlertCase& c) { return os << c.name; }

// Baseline: a valid measurement of 300 samples with every other field at its default, so each case
// changes only what it tests.
RtlResult valid()
{
    RtlResult r;
    r.validMeasurement = true;
    r.latencySamples = 300;
    return r;
}

const char* const glitching = "Audio is glitching, try changing the buffer size";
const char* const waitLonger = "If you just changed device settings (e.g. sample rate) then try waiting longer until you start a measurement";
const char* const measureAgain = "Measure again once the buffer size and sample rate stay as they are: a result holds only for the settings it was measured with";
const char* const checkDevice = "Some sort of device error occurred. Check that power is OK and device drivers are up to date";

// The order of the cases shows the precedence: a changed buffer size or rate beats an xrun, then
// restart, stop, error, an undetected signal, and last an analysis doubt.
const AlertCase alertCases[] = {
    { "valid", [] (RtlResult&) {}, nullptr, nullptr },
    { "valid but suspect", [] (RtlResult& r) { r.suspectResult = true; }, nullptr, nullptr },
    { "buffer size changed, with the xrun and restart it caused",
      [] (RtlResult& r) { r.bufferSizeSamples = 256; r.bufferSizeChangedToSamples = 1024; r.xRunOccurred = r.deviceRestarted = true; r.validMeasurement = false; },
      "Buffer size or sample rate changed during test",
      "The buffer size changed from 256 to 1024 during the measurement.\n\nMeasure again once the buffer size and sample rate stay as they are: "
      "a result holds only for the settings it was measured with" },
    { "rate changed on a result still marked valid", [] (RtlResult& r) { r.sampleRateHz = 48000.0; r.sampleRateChangedToHz = 44100.0; },
      "Buffer size or sample rate changed during test",
      "The sample rate changed from 48000 Hz to 44100 Hz during the measurement.\n\nMeasure again once the buffer size and sample rate stay as they are: "
      "a result holds only for the settings it was measured with" },
    { "xrun", [] (RtlResult& r) { r.xRunOccurred = true; r.validMeasurement = false; }, "Buffer under/overrun detected", glitching },
    { "xrun on a result still marked valid", [] (RtlResult& r) { r.xRunOccurred = r.deviceError = true; }, "Buffer under/overrun detected", glitching },
    { "xrun before a restart", [] (RtlResult& r) { r.xRunOccurred = r.deviceRestarted = true; }, "Buffer under/overrun detected", glitching },
    { "xrun before every device fault", [] (RtlResult& r) { r.xRunOccurred = r.deviceRestarted = r.deviceStopped = r.deviceError = true; r.validMeasurement = false; },
      "Buffer under/overrun detected", glitching },
    { "restart", [] (RtlResult& r) { r.deviceRestarted = true; r.validMeasurement = false; }, "Device was restarted during test", waitLonger },
    { "restart before a stop", [] (RtlResult& r) { r.deviceRestarted = r.deviceStopped = r.deviceError = true; }, "Device was restarted during test", waitLonger },
    { "stop", [] (RtlResult& r) { r.deviceStopped = true; r.validMeasurement = false; }, "Device was stopped during test", waitLonger },
    { "stop before an error", [] (RtlResult& r) { r.deviceStopped = r.deviceError = true; }, "Device was stopped during test", waitLonger },
    { "error", [] (RtlResult& r) { r.deviceError = true; r.validMeasurement = false; }, "Device error occurred during test", checkDevice },
    { "no signal, levels never measured", [] (RtlResult& r) { r.validMeasurement = false; }, "Couldn't reliably detect test signal",
      "Check connections and channel gains\n\n" },
    { "no signal with its levels", [] (RtlResult& r) { r.validMeasurement = false; r.returnLevelDb = -3.46f; r.noiseFloorDb = -80.04f; },
      "Couldn't reliably detect test signal", "Check connections and channel gains\n\nReturn level: -3.5 dB\nNoise floor: -80.0 dB\n" },
    { "no signal, return level exactly -200", [] (RtlResult& r) { r.validMeasurement = false; r.returnLevelDb = -200.0f; r.noiseFloorDb = -60.0f; },
      "Couldn't reliably detect test signal", "Check connections and channel gains\n\nNoise floor: -60.0 dB\n" },
    { "no signal, noise floor exactly -250", [] (RtlResult& r) { r.validMeasurement = false; r.returnLevelDb = -199.9f; r.noiseFloorDb = -250.0f; },
      "Couldn't reliably detect test signal", "Check connections and channel gains\n\nReturn level: -199.9 dB\n" },
    { "earlier arrival",
      [] (RtlResult& r) { r.analysisDoubt = RtlResult::AnalysisDoubt::earlierArrival; r.analysisDoubtText = "an earlier arrival at 1000 samples was measured"; },
      "An earlier arrival was measured",
      "An earlier arrival at 1000 samples was measured.\n\nThe first arrival that stands clearly above the noise is taken as the loop's. If the loop is acoustic, "
      "the later and louder one is likely a reflection; check the placement of loudspeaker and microphone." },
    { "xrun before an earlier arrival",
      [] (RtlResult& r) { r.xRunOccurred = true; r.validMeasurement = false; r.analysisDoubt = RtlResult::AnalysisDoubt::earlierArrival; },
      "Buffer under/overrun detected", glitching },
    { "clipped", [] (RtlResult& r) { r.analysisDoubt = RtlResult::AnalysisDoubt::clipped; r.analysisDoubtText = "the return is clipped"; },
      "The return is clipped", "The return is clipped.\n\nLower the output or input gain." },
    { "figure not supported",
      [] (RtlResult& r) { r.validMeasurement = false; r.analysisDoubt = RtlResult::AnalysisDoubt::figureNotSupported; r.analysisDoubtText = "the correlation peak cannot fix the latency"; },
      "Couldn't reliably detect test signal", "Check connections and channel gains\n\n\nThe correlation peak cannot fix the latency.\n" },
};

// Runs one instance of the test per entry of alertCases.
class ResultAlerts : public testing::TestWithParam<AlertCase>
{
};
} // namespace

TEST_P (ResultAlerts, TheFirstThatAppliesOrNone)
{
    auto r = valid();
    // The case's change is applied to a fresh baseline for each parameter.
    GetParam().change (r);
    const auto alert = ResultAlert::forResult (r);

    if (GetParam().title == nullptr)
    {
        EXPECT_FALSE (alert.has_value());
        // A result without an alert must also have no failure verdict, so the two rule sets agree
        // on what counts as valid.
        EXPECT_EQ (ResultVerdict::failureOf (r), ResultVerdict::Failure::none);
    }
    else
    {
        ASSERT_TRUE (alert.has_value());
        EXPECT_EQ (alert->title, GetParam().title);
        EXPECT_EQ (alert->message, GetParam().message);

        // The one rule: the console program's explanation of a failure begins with the alert's
        // title; a valid result's doubt is among the suspicions it lists.
        if (ResultVerdict::failureOf (r) != ResultVerdict::Failure::none)
        {
            // Only checked when there is a failure, because a clipped or earlier-arrival doubt on
            // a valid result raises an alert without a failure.
            EXPECT_TRUE (ResultVerdict::explain (r).startsWith (alert->title + ": ")) << ResultVerdict::explain (r);
        }
    }
}

// Each entry of alertCases becomes its own test case, labelled by its name through operator<<.
INSTANTIATE_TEST_SUITE_P (Results, ResultAlerts, testing::ValuesIn (alertCases));
