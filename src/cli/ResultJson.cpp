/*
 * Builds one result's JSON object. First comes every stored field from storedResultFields, each
 * converted by the jsonValue overload that matches its member's type. Then come the analysis
 * flags, the verdict, the unreported latency, and the server and devices. analysisFieldNames and
 * contextFieldNames list, in the same order, the keys that toJson writes after the stored fields.
 */
#include "cli/ResultJson.h"

#include "measurement/UnreportedLatency.h"
#include "results/archive/ResultArchiveFormat.h"

namespace
{
// Dates go out as the archive's text form, so a JSON result and an archived one show the same time
// string.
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
    static const juce::StringArray names { "invertedPolarity", "widenedSearch", "failure", "suspectReasons" };
    return names;
}

const juce::StringArray& ResultJson::contextFieldNames()
{
    static const juce::StringArray names { "unreportedLatencySamples", "unreportedLatency", "unreportedLatencyCorrection",
                                           "audioServer", "audioServerVersion", "jackLibraryVersion", "inputDevice", "outputDevice" };
    return names;
}

juce::var ResultJson::toJson (const RtlResult& result, const AudioServer& server, const juce::String& inputDevice,
                              const juce::String& outputDevice)
{
    auto object = std::make_unique<juce::DynamicObject>();

    // Each field holds a variant of pointers to members. The generic lambda is instantiated for
    // every alternative, and result.*member picks the matching jsonValue overload. A member type
    // without an overload therefore fails to compile.
    for (const auto& field : storedResultFields())
        std::visit ([&] (auto member) { object->setProperty (field.name, jsonValue (result.*member)); }, field.member);

    object->setProperty ("invertedPolarity", result.invertedPolarity);
    object->setProperty ("widenedSearch", result.widenedSearch);

    // The same reason the main page's alert gives; null for a result that did not fail.
    const auto failure = ResultVerdict::explain (result);
    // An empty explanation means the result did not fail, so the key is written as null rather
    // than as an empty string.
    object->setProperty ("failure", failure.isNotEmpty() ? juce::var (failure) : juce::var());

    juce::Array<juce::var> suspicions;
    for (const auto& text : ResultVerdict::suspicionTexts (result))
        suspicions.add (text);
    object->setProperty ("suspectReasons", suspicions);

    const UnreportedLatency unreported (result, server, inputDevice, outputDevice);
    // Null when the unreported latency is not known; the statement and correction below are still
    // written as texts.
    object->setProperty ("unreportedLatencySamples", unreported.isKnown() ? juce::var (unreported.samples()) : juce::var());
    object->setProperty ("unreportedLatency", unreported.statement());
    // The correction's lines are joined with newlines into a single string value.
    object->setProperty ("unreportedLatencyCorrection", unreported.correction().joinIntoString ("\n"));

    // Without a server, all three server keys are null rather than empty strings.
    const auto hasServer = server.kind != AudioServer::Kind::none;
    object->setProperty ("audioServer", hasServer ? juce::var (server.name()) : juce::var());
    object->setProperty ("audioServerVersion", hasServer ? juce::var (server.version()) : juce::var());
    object->setProperty ("jackLibraryVersion", hasServer ? juce::var (server.libraryVersion) : juce::var());
    object->setProperty ("inputDevice", inputDevice);
    object->setProperty ("outputDevice", outputDevice);
    return juce::var (object.release());
}
