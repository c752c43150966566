#pragma once

#include "results/record/RtlResult.h"

/** A result as a JSON object: every field that the archive stores, under the archive's name
    (the dateTime in the archive's text form, numbers as numbers, flags as true or false), then
    what the analysis adds for the screen: invertedPolarity and widenedSearch, and the verdict:
    failure (ResultVerdict's reason on one line, null when the result did not fail) and
    suspectReasons (a list of texts, empty for a result that looks right). */
struct ResultJson
{
    /** The names of the analysis figures that follow the stored fields. */
    static const juce::StringArray& analysisFieldNames();

    static juce::var toJson (const RtlResult& result);
};
