#include "cli/ResultJson.h"

#include "results/archive/ResultArchiveFormat.h"

namespace
{
juce::var jsonValue (juce::Time value) { return ResultArchiveFormat::dateText (value); }
juce::var jsonValue (const juce::String& value) { return value; }
juce::var jsonValue (int value) { return value; }
juce::var jsonValue (double value) { return value; }
// As the archive keeps it: the float's own value, written in round-trip form.
juce::var jsonValue (float value) { return (double) value; }
juce::var jsonValue (bool value) { return value; }
} // namespace

const juce::StringArray& ResultJson::analysisFieldNames()
{
    static const juce::StringArray names { "invertedPolarity", "widenedSearch" };
    return names;
}

juce::var ResultJson::toJson (const RtlResult& result)
{
    auto object = std::make_unique<juce::DynamicObject>();

    for (const auto& field : storedResultFields())
        std::visit ([&] (auto member) { object->setProperty (field.name, jsonValue (result.*member)); }, field.member);

    object->setProperty ("invertedPolarity", result.invertedPolarity);
    object->setProperty ("widenedSearch", result.widenedSearch);
    return juce::var (object.release());
}
