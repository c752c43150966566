#pragma once

#include <juce_core/juce_core.h>

/** The audio server behind a device, as far as a result needs it to be compared across
    machines: for the JACK device type, jackd or PipeWire's JACK layer, told apart by what the
    JACK library in this process reports (jack_get_version_string: "1.9.21" from jackd's
    library, "3.0.0.0 (using PipeWire 0.3.65)" from PipeWire's). Other device types talk to
    the driver without a server of this kind. */
struct AudioServer
{
    enum class Kind
    {
        none,    // not a JACK device (ALSA and the others)
        jackd,   // JACK's own server
        pipeWire // PipeWire's JACK layer (pw-jack)
    };

    Kind kind = Kind::none;

    /** What the JACK library reports, as it reports it; empty for other device types, or when no
        JACK library is loaded. */
    juce::String libraryVersion;

    /** "JACK", "PipeWire's JACK layer", or empty. */
    juce::String name() const;

    /** The server's own version: jackd's library version, or the PipeWire version that
        PipeWire's library names ("0.3.65"); empty when not known. */
    juce::String version() const;

    /** "PipeWire's JACK layer 0.3.65 (JACK library 3.0.0.0 (using PipeWire 0.3.65))",
        "JACK 1.9.21", or "no audio server (ALSA)". */
    juce::String describe (const juce::String& deviceTypeName) const;

    /** Reads the JACK library already loaded in this process (the framework loads it to list
        JACK devices) for a device of the type "JACK"; Kind::none for other types. */
    static AudioServer forDeviceType (const juce::String& deviceTypeName);

    /** Tells the server from a JACK library's version text. */
    static AudioServer fromJackLibraryVersion (const juce::String& versionText);

    /** jack_get_version_string() of the JACK library loaded in this process; empty when none is. */
    static juce::String loadedJackLibraryVersion();
};
