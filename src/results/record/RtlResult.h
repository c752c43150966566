#pragma once

#include <juce_core/juce_core.h>

#include "results/record/ResultVerdict.h"

/** The kind of measurement held in RtlResult::measurementType. */
enum class MeasurementType : int
{
    none = 0,
    electric = 1,
    acoustic = 2,
    correlation = 3
};

/** "None", "Electric", "Acoustic", "Correlation", or an empty text for any other stored value. */
juce::String measurementTypeName (int storedType);

/** Orders the types Correlation, Electric, Acoustic, None; unknown values sort with Correlation. */
int measurementTypeSortKey (int storedType);

/** One round-trip-latency measurement.

    The field order is also the order in which the archive writes the fields, and the field
    names are its XML attribute keys: keep both in step with the archive when adding fields.
*/
struct RtlResult
{
    juce::Time dateTime { 0 };
    juce::String deviceTypeName;
    juce::String deviceName;
    int measurementType = static_cast<int> (MeasurementType::none);
    double sampleRateHz = 0.0;
    int bufferSizeSamples = 0;
    int deviceInputLatencySamples = 0;
    int deviceOutputLatencySamples = 0;
    int coreAudioDeviceInputLatency = 0;
    int coreAudioDeviceOutputLatency = 0;
    int coreAudioInputSafetyOffset = 0;
    int coreAudioOutputSafetyOffset = 0;
    int coreAudioInputBufferFrameSize = 0;
    int coreAudioOutputBufferFrameSize = 0;
    int coreAudioInputStreamLatency = 0;
    int coreAudioOutputStreamLatency = 0;
    int latencySamples = -1;
    float returnLevelDb = -200.0f;
    float noiseFloorDb = -250.0f;
    float correlationFactor = 0.0f;
    bool validMeasurement = false;
    bool deviceRestarted = false;
    bool deviceStopped = false;
    bool deviceError = false;
    int numInputs = 0;
    int numOutputs = 0;
    juce::String activeInput { "N/A" };
    int bitDepth = 0;
    bool xRunOccurred = false;
    bool suspectResult = false;
    bool extendedMode = false;
    juce::String notes;

    // Stored after the notes: an older version keeps attributes it does not know after the
    // fields it knows, so an archive that passes through it comes back the same.
    double latencyFractionalSamples = -1.0;  // the latency to a fraction of a sample; -1: unknown
    double latencyUncertaintySamples = -1.0; // half-width of its 95 % interval; -1: unknown

    // What the device changed to while it measured (bufferSizeSamples and sampleRateHz keep
    // what was in force when it began); 0: unchanged. Either makes the result invalid.
    int bufferSizeChangedToSamples = 0;
    double sampleRateChangedToHz = 0.0;

    /** Why the analysis doubts its own figure, beside suspectResult (the first that applies). */
    using AnalysisDoubt = ResultVerdict::Doubt;

    // What the analysis adds for the pages; neither the archive nor the results file holds
    // them, so results read back from either have them false.
    bool invertedPolarity = false;                     // the best channel's return has the opposite sign
    bool widenedSearch = false;                        // found beyond the search window (or none was reported)
    AnalysisDoubt analysisDoubt = AnalysisDoubt::none; // see ResultVerdict::suspicionOf
    juce::String analysisDoubtText;                    // the doubt in a sentence, with its figures, as the log has it
    ResultVerdict::SuspectReasons suspectReasons;      // why suspectResult is set

    /** What the driver reports for the whole loop: input plus output latency. Summed in 64 bits:
        stored values come from files and may be anything. */
    juce::int64 reportedRoundTripSamples() const noexcept { return (juce::int64) deviceInputLatencySamples + deviceOutputLatencySamples; }

    /** The measured latency in milliseconds (meaningless when latencySamples is -1). */
    double latencyMs() const noexcept { return latencySamples * 1000.0 / sampleRateHz; }

    juce::int64 numActiveChannels() const noexcept { return (juce::int64) numInputs + numOutputs; }

    /** True when the buffer size or the sample rate changed during the measurement. */
    bool settingsChanged() const noexcept { return bufferSizeChangedToSamples != 0 || sampleRateChangedToHz != 0.0; }
};
