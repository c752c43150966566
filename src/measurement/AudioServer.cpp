/*
 * Identifies the audio server behind a device and formats it for display, by reading the version
 * string of the JACK library already loaded in the process. Only the "JACK" device type consults
 * the library; fromJackLibraryVersion classifies that text once, and name, version and describe
 * derive everything from the stored kind and text.
 */
#include "measurement/AudioServer.h"

#include <dlfcn.h>

juce::String AudioServer::name() const
{
    switch (kind)
    {
        case Kind::jackd: return "JACK";
        case Kind::pipeWire: return "PipeWire's JACK layer";
        case Kind::none:
        default: return {};
    }
}

juce::String AudioServer::version() const
{
    if (kind == Kind::pipeWire)
        return libraryVersion.fromFirstOccurrenceOf ("PipeWire", false, false).upToFirstOccurrenceOf (")", false, false).trim();

    return libraryVersion.trim();
}

juce::String AudioServer::describe (const juce::String& deviceTypeName) const
{
    if (kind == Kind::none)
        return "no audio server (" + deviceTypeName + ")";

    auto text = name();
    if (version().isNotEmpty())
        text << " " << version();
    if (kind == Kind::pipeWire)
        text << " (JACK library " << libraryVersion << ")";
    return text;
}

AudioServer AudioServer::fromJackLibraryVersion (const juce::String& versionText)
{
    AudioServer server;
    server.libraryVersion = versionText;
    // Any text without "PipeWire", including an empty one when no library is loaded, is classed as
    // jackd.
    server.kind = versionText.containsIgnoreCase ("PipeWire") ? Kind::pipeWire : Kind::jackd;
    return server;
}

AudioServer AudioServer::forDeviceType (const juce::String& deviceTypeName)
{
    if (deviceTypeName != "JACK")
        return {};

    return fromJackLibraryVersion (loadedJackLibraryVersion());
}

juce::String AudioServer::loadedJackLibraryVersion()
{
    // The library the framework opened (it loads "libjack.so.0" when it lists JACK devices):
    // under pw-jack that is PipeWire's. Nothing is loaded here that was not loaded already.
    for (auto* file : { "libjack.so.0", "libjack.so" })
    {
        // With RTLD_NOLOAD, dlopen returns a handle only if the library is already loaded, and the
        // handle adds a reference.
        if (auto* handle = dlopen (file, RTLD_LAZY | RTLD_NOLOAD))
        {
            juce::String text;
            using VersionFunction = const char* (*) ();
            if (auto* get = reinterpret_cast<VersionFunction> (dlsym (handle, "jack_get_version_string")))
                if (auto* v = get())
                    text = juce::String::fromUTF8 (v);

            // The version text has already been copied into a juce::String, so the library's own
            // string is not needed after this.
            dlclose (handle);
            // Returns on the first name that is loaded, even with empty text when the symbol is
            // missing.
            return text;
        }
    }

    return {};
}
