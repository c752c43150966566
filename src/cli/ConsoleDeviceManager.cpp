#include "cli/ConsoleDeviceManager.h"

ConsoleDeviceManager::ConsoleDeviceManager (const juce::ArgumentList& args)
{
    for (int i = 0; i < args.size(); ++i)
        if (args[i].isLongOption ("--type"))
            onlyType = args[i].text.containsChar ('=') ? args[i].getLongOptionValue() : args[i + 1].text;
}

void ConsoleDeviceManager::createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    juce::AudioDeviceManager::createAudioDeviceTypes (types);

    const auto matches = [this] (juce::AudioIODeviceType* t) { return t->getTypeName().equalsIgnoreCase (onlyType); };

    // An unknown name keeps every type, so that the error can list them.
    if (onlyType.isEmpty() || std::none_of (types.begin(), types.end(), matches))
        return;

    // The others are kept aside unscanned rather than deleted: the ALSA type, while it exists,
    // keeps the ALSA library from printing its errors (of the MIDI scan, say) on stderr.
    for (int i = types.size(); --i >= 0;)
        if (! matches (types[i]))
            unusedTypes.add (types.removeAndReturn (i));
}
