#pragma once

#include "measurement/AudioServer.h"
#include "results/record/RtlResult.h"

/** A result as a JSON object: every field that the archive stores, under the archive's name
    (the dateTime in the archive's text form, numbers as numbers, flags as true or false), then
    what the analysis adds for the screen: invertedPolarity and widenedSearch; the verdict:
    failure (ResultVerdict's reason on one line, null when the result did not fail) and
    suspectReasons (a list of texts, empty for a result that looks right); then the latency
    that the driver does not report, and where the result was measured (the audio server and its
    version, the input and output devices), so that results compare across machines. */
struct ResultJson
{
    /** The names of the analysis figures that follow the stored fields. */
    static const juce::StringArray& analysisFieldNames();

    /** The names of what follows them: unreportedLatencySamples (null for an invalid result),
        unreportedLatency and unreportedLatencyCorrection (texts, empty for an invalid result),
        audioServer ("JACK", "PipeWire's JACK layer", or null without a server),
        audioServerVersion, jackLibraryVersion (as the JACK library reports it), inputDevice
        and outputDevice. */
    static const juce::StringArray& contextFieldNames();

    static juce::var toJson (const RtlResult& result, const AudioServer& server = {},
                             const juce::String& inputDevice = {}, const juce::String& outputDevice = {});
};
