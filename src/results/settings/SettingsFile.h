#pragma once

#include <juce_core/juce_core.h>

/** The application's settings file, which the framework's properties file keeps (an element
    "PROPERTIES" with one "VALUE" per key, its value as the attribute "val" or, for XML, as a
    child element).

    The framework reads it with its recursive XML parser, and parses every value again when it
    saves: thirty thousand nested elements overflow the stack at every start. So the file is
    checked with the hardened reader first (libxml2: bounded depth, no entities, see
    ArchiveReader::parseEvents), and one that fails is set aside, never handed to the framework.
    Writes go through the checked write (see AtomicFileWriter).
*/
class SettingsFile
{
public:
    /** Far above what the application stores (a few hundred bytes). */
    static constexpr juce::int64 maxBytes = 1024 * 1024;

    /** Ok when the framework may read the file: missing, empty, or a regular file of at most
        maxBytes holding well-formed XML with the root "PROPERTIES", every value of which that
        the framework would parse as XML (one that starts with '<') is well-formed XML too.
        Otherwise the reason. */
    static juce::Result check (const juce::File& file);

    /** Checks the file; one that fails is renamed "<name>.unreadable-<date>_<time><suffix>" beside
        it (kept as it was, for the user to look at), with a line in the debug log, so that the
        framework starts on defaults. Returns false when the file was set aside (or, failing
        that, removed: an unreadable file must not stay in the framework's way). */
    static bool setAsideIfUnreadable (const juce::File& file);

    /** Writes the properties in the framework's form, all or nothing. */
    static juce::Result write (const juce::File& file, const juce::StringPairArray& properties);

    /** True when the framework would parse the text as XML (it starts with '<') and it is not
        well-formed XML for the hardened reader (too deep, entities, cut short...). */
    static bool isUnsafeMarkup (const juce::String& text);
};
