#include "cli/ResultJson.h"

#include "results/ResultArchiveFormat.h"

namespace
{
template <typename Value>
ResultJson::Field field (const char* name, Value RtlResult::*member)
{
    return { name, [member] (const RtlResult& r) { return juce::var (r.*member); } };
}

ResultJson::Field levelField (const char* name, float RtlResult::*member)
{
    // As the archive keeps it: the float's own value, written in round-trip form.
    return { name, [member] (const RtlResult& r) { return juce::var ((double) (r.*member)); } };
}
} // namespace

const std::vector<ResultJson::Field>& ResultJson::fields()
{
    static const std::vector<Field> list {
        { "dateTime", [] (const RtlResult& r) { return juce::var (ResultArchiveFormat::dateText (r.dateTime)); } },
        field ("deviceTypeName", &RtlResult::deviceTypeName),
        field ("deviceName", &RtlResult::deviceName),
        field ("measurementType", &RtlResult::measurementType),
        field ("sampleRateHz", &RtlResult::sampleRateHz),
        field ("bufferSizeSamples", &RtlResult::bufferSizeSamples),
        field ("deviceInputLatencySamples", &RtlResult::deviceInputLatencySamples),
        field ("deviceOutputLatencySamples", &RtlResult::deviceOutputLatencySamples),
        field ("coreAudioDeviceInputLatency", &RtlResult::coreAudioDeviceInputLatency),
        field ("coreAudioDeviceOutputLatency", &RtlResult::coreAudioDeviceOutputLatency),
        field ("coreAudioInputSafetyOffset", &RtlResult::coreAudioInputSafetyOffset),
        field ("coreAudioOutputSafetyOffset", &RtlResult::coreAudioOutputSafetyOffset),
        field ("coreAudioInputBufferFrameSize", &RtlResult::coreAudioInputBufferFrameSize),
        field ("coreAudioOutputBufferFrameSize", &RtlResult::coreAudioOutputBufferFrameSize),
        field ("coreAudioInputStreamLatency", &RtlResult::coreAudioInputStreamLatency),
        field ("coreAudioOutputStreamLatency", &RtlResult::coreAudioOutputStreamLatency),
        field ("latencySamples", &RtlResult::latencySamples),
        levelField ("returnLevelDb", &RtlResult::returnLevelDb),
        levelField ("noiseFloorDb", &RtlResult::noiseFloorDb),
        levelField ("correlationFactor", &RtlResult::correlationFactor),
        field ("validMeasurement", &RtlResult::validMeasurement),
        field ("deviceRestarted", &RtlResult::deviceRestarted),
        field ("deviceStopped", &RtlResult::deviceStopped),
        field ("deviceError", &RtlResult::deviceError),
        field ("numInputs", &RtlResult::numInputs),
        field ("numOutputs", &RtlResult::numOutputs),
        field ("activeInput", &RtlResult::activeInput),
        field ("bitDepth", &RtlResult::bitDepth),
        field ("xRunOccurred", &RtlResult::xRunOccurred),
        field ("suspectResult", &RtlResult::suspectResult),
        field ("extendedMode", &RtlResult::extendedMode),
        field ("notes", &RtlResult::notes),
        field ("invertedPolarity", &RtlResult::invertedPolarity),
        field ("widenedSearch", &RtlResult::widenedSearch),
    };

    return list;
}

juce::var ResultJson::toJson (const RtlResult& result)
{
    auto object = std::make_unique<juce::DynamicObject>();

    for (auto& f : fields())
        object->setProperty (f.name, f.value (result));

    return juce::var (object.release());
}
