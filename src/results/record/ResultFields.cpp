/*
 * Lists each stored field of a result as a name paired with a pointer to its member, in the order
 * RtlResult declares them. Code that walks the list can read or write every stored member through
 * the variant without naming each one.
 */
#include "results/record/ResultFields.h"

// Builds the list on the first call and returns that same static vector on every later call. C++
// makes that first initialisation thread-safe.
const std::vector<ResultField>& storedResultFields()
{
    using R = RtlResult;

    // Each member pointer selects the variant alternative of its own type. A third value sets
    // missingValue, and entries without one keep 0.0. So returnLevelDb (-200) and the fractional
    // latency pair (-1) match the record's defaults, while noiseFloorDb keeps 0.0 against the
    // record's -250.
    static const std::vector<ResultField> fields {
        { "dateTime", &R::dateTime },
        { "deviceTypeName", &R::deviceTypeName },
        { "deviceName", &R::deviceName },
        { "measurementType", &R::measurementType },
        { "sampleRateHz", &R::sampleRateHz },
        { "bufferSizeSamples", &R::bufferSizeSamples },
        { "deviceInputLatencySamples", &R::deviceInputLatencySamples },
        { "deviceOutputLatencySamples", &R::deviceOutputLatencySamples },
        { "coreAudioDeviceInputLatency", &R::coreAudioDeviceInputLatency },
        { "coreAudioDeviceOutputLatency", &R::coreAudioDeviceOutputLatency },
        { "coreAudioInputSafetyOffset", &R::coreAudioInputSafetyOffset },
        { "coreAudioOutputSafetyOffset", &R::coreAudioOutputSafetyOffset },
        { "coreAudioInputBufferFrameSize", &R::coreAudioInputBufferFrameSize },
        { "coreAudioOutputBufferFrameSize", &R::coreAudioOutputBufferFrameSize },
        { "coreAudioInputStreamLatency", &R::coreAudioInputStreamLatency },
        { "coreAudioOutputStreamLatency", &R::coreAudioOutputStreamLatency },
        { "latencySamples", &R::latencySamples },
        { "returnLevelDb", &R::returnLevelDb, -200.0 },
        { "noiseFloorDb", &R::noiseFloorDb },
        { "correlationFactor", &R::correlationFactor },
        { "validMeasurement", &R::validMeasurement },
        { "deviceRestarted", &R::deviceRestarted },
        { "deviceStopped", &R::deviceStopped },
        { "deviceError", &R::deviceError },
        { "numInputs", &R::numInputs },
        { "numOutputs", &R::numOutputs },
        { "activeInput", &R::activeInput },
        { "bitDepth", &R::bitDepth },
        { "xRunOccurred", &R::xRunOccurred },
        { "suspectResult", &R::suspectResult },
        { "extendedMode", &R::extendedMode },
        { "notes", &R::notes },
        { "latencyFractionalSamples", &R::latencyFractionalSamples, -1.0 },
        { "latencyUncertaintySamples", &R::latencyUncertaintySamples, -1.0 },
        { "bufferSizeChangedToSamples", &R::bufferSizeChangedToSamples },
        { "sampleRateChangedToHz", &R::sampleRateChangedToHz },
    };

    // The analysis-only members (invertedPolarity, widenedSearch, the doubt, its text and the
    // suspect reasons) have no entry here, so nothing that walks this list stores them.
    return fields;
}
