/*
 * Builds, once in the constructor, a var tree of the device types the manager offers (or only the
 * named one), with each device's channels, sample rates and buffer sizes. text() and json() then
 * render that same tree. Each device is probed through a device object that is never opened. A
 * device whose probe cannot be created keeps only its name, and text() shows it as "(cannot be
 * opened)". The anonymous helpers turn arrays into var lists and join var lists for the text form.
 */
#include "cli/DeviceListing.h"

#include "cli/CliFailure.h"

namespace
{
// Turns names into a var list so they can sit in the listing's JSON tree.
juce::var toVar (const juce::StringArray& texts)
{
    juce::Array<juce::var> list;
    for (auto& t : texts)
        list.add (t);
    return list;
}

// Handles sample rates (double) and buffer sizes (int); each number keeps its var type, which
// joined() relies on to format rates.
template <typename Number>
juce::var toVar (const juce::Array<Number>& numbers)
{
    juce::Array<juce::var> list;
    for (auto n : numbers)
        list.add (n);
    return list;
}

// Joins a var list for the text form. Doubles show no decimals when whole and three otherwise:
// 48000.0 gives "48000" and 44100.5 gives "44100.500". A numbered list quotes each item after its
// position from 1, as in 1 "Left", 2 "Right". A list that is empty or is not an array reads
// "none".
juce::String joined (const juce::var& list, bool numbered)
{
    juce::StringArray texts;
    int n = 0;

    if (auto* items = list.getArray())
        for (auto& item : *items)
        {
            ++n;
            const auto text = item.isDouble() ? juce::String ((double) item, (double) item == std::floor ((double) item) ? 0 : 3) : item.toString();
            texts.add (numbered ? juce::String (n) + " " + text.quoted() : text);
        }

    return texts.isEmpty() ? juce::String ("none") : texts.joinIntoString (", ");
}
} // namespace

DeviceListing::DeviceListing (juce::AudioDeviceManager& deviceManager, const juce::String& onlyType)
{
    juce::Array<juce::var> types;
    juce::StringArray typeNames;
    // With no type asked for, nothing has to match, so a manager without types gives an empty
    // listing rather than an error.
    bool found = onlyType.isEmpty();

    for (auto* type : deviceManager.getAvailableDeviceTypes())
    {
        // Every type name is collected, including skipped ones, so the error for an unknown name
        // can list them all.
        typeNames.add (type->getTypeName());

        if (onlyType.isNotEmpty() && ! type->getTypeName().equalsIgnoreCase (onlyType))
            continue;

        found = true;
        const auto inputs = type->getDeviceNames (true);
        const auto outputs = type->getDeviceNames (false);
        // Outputs first, then the inputs not already listed, so a device with both directions
        // appears once.
        auto names = outputs;
        names.addArray (inputs);
        names.removeDuplicates (false);

        juce::Array<juce::var> devices;

        for (auto& name : names)
        {
            auto device = std::make_unique<juce::DynamicObject>();
            device->setProperty ("name", name);

            // A device object that is never opened tells what the device offers.
            std::unique_ptr<juce::AudioIODevice> probe (type->createDevice (outputs.contains (name) ? name : juce::String(),
                                                                            inputs.contains (name) ? name : juce::String()));
            // The probe is asked only for the directions the name was listed in. When it cannot be
            // created, the device keeps just "name".
            if (probe != nullptr)
            {
                // A direction the device was not listed in gets an empty list, which text() shows
                // as "none".
                device->setProperty ("inputs", toVar (inputs.contains (name) ? probe->getInputChannelNames() : juce::StringArray()));
                device->setProperty ("outputs", toVar (outputs.contains (name) ? probe->getOutputChannelNames() : juce::StringArray()));
                device->setProperty ("sampleRates", toVar (probe->getAvailableSampleRates()));
                device->setProperty ("bufferSizes", toVar (probe->getAvailableBufferSizes()));
                device->setProperty ("defaultBufferSize", probe->getDefaultBufferSize());
            }

            devices.add (juce::var (device.release()));
        }

        auto entry = std::make_unique<juce::DynamicObject>();
        entry->setProperty ("name", type->getTypeName());
        entry->setProperty ("devices", devices);
        types.add (juce::var (entry.release()));
    }

    // Reached only when a type was named and no type matched it regardless of case.
    if (! found)
        throw CliFailure { "Unknown device type \"" + onlyType + "\". Device types: " + typeNames.joinIntoString (", "), exitUsageOrDevice };

    listing = types;
}

juce::String DeviceListing::text() const
{
    juce::String out;

    // The tree is always an array here, because the constructor either assigned one or threw.
    for (auto& type : *listing.getArray())
    {
        out << type["name"].toString() << "\n";
        const auto* devices = type["devices"].getArray();

        if (devices->isEmpty())
            out << "  (no devices)\n";

        for (auto& device : *devices)
        {
            out << "  " << device["name"].toString() << "\n";

            // A failed probe leaves no "inputs" property, so a missing one marks a device that
            // could not be opened.
            if (! device.hasProperty ("inputs"))
            {
                out << "    (cannot be opened)\n";
                continue;
            }

            out << "    Inputs:       " << joined (device["inputs"], true) << "\n"
                << "    Outputs:      " << joined (device["outputs"], true) << "\n"
                << "    Sample rates: " << joined (device["sampleRates"], false) << "\n"
                << "    Buffer sizes: " << joined (device["bufferSizes"], false) << " (default " << device["defaultBufferSize"].toString() << ")\n";
        }
    }

    return out;
}

juce::String DeviceListing::json() const
{
    // Wraps the list under "deviceTypes" and ends the text with a newline, as the text form does.
    auto root = std::make_unique<juce::DynamicObject>();
    root->setProperty ("deviceTypes", listing);
    return juce::JSON::toString (juce::var (root.release())) + "\n";
}
