#include "measurement/SweepTester.h"

// Placeholder so that the tree builds; the engine replaces it.
const char* const SweepTester::windowsAudioWarningText =
    "You are unlikely to get consistent latency measurements with Windows Audio (especially if you use built-in speakers & microphones).\n\nWe recommend using an ASIO driver instead.";

SweepTester::SweepTester (juce::AudioDeviceManager& dm) : deviceManager (dm) { deviceManager.addChangeListener (this); }
SweepTester::~SweepTester() { deviceManager.removeChangeListener (this); stopTimer(); }
void SweepTester::setExtendedMode (bool) {}
bool SweepTester::isExtendedMode() const noexcept { return false; }
void SweepTester::startMeasurement() {}
bool SweepTester::isMeasuring() const noexcept { return false; }
void SweepTester::writeMeasurementLog (const juce::String& text) { juce::Logger::writeToLog ("RTL Measurement: " + text); }
void SweepTester::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* out, int numOut, int n, const juce::AudioIODeviceCallbackContext&)
{
    for (int i = 0; i < numOut; ++i)
        if (out[i] != nullptr)
            juce::FloatVectorOperations::clear (out[i], n);
}
void SweepTester::audioDeviceAboutToStart (juce::AudioIODevice*) {}
void SweepTester::audioDeviceStopped() {}
void SweepTester::audioDeviceError (const juce::String&) {}
void SweepTester::timerCallback() {}
void SweepTester::changeListenerCallback (juce::ChangeBroadcaster*) {}
