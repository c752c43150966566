/*
 * Reads the settings file raw, with a non-blocking open and a size cap, and parses it with
 * ArchiveReader::parseEvents to confirm a "PROPERTIES" root and to collect each VALUE's "val"
 * text. Any collected value that starts with '<' must also pass that parser. setAsideIfUnreadable
 * runs this check and renames a failing file beside itself, or unlinks it when the rename fails.
 * write builds the same PROPERTIES/VALUE form with juce::XmlElement, embedding a value as a child
 * element only when it passes isUnsafeMarkup, and hands the bytes to AtomicFileWriter.
 */
#include "results/settings/SettingsFile.h"

#include "results/archive/ArchiveReader.h"
#include "results/files/AtomicFileWriter.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Filled by onElement during the parse: whether the root is PROPERTIES, and the "val" text of each
// VALUE directly under it.
struct Properties
{
    bool isProperties = false;
    juce::StringArray values;
};

// attributes holds count name/value pairs laid out flat, pair i at 2*i and 2*i+1; elements deeper
// than depth 1, such as a value stored as a child element, are passed over here.
void onElement (void* context, const char* name, int depth, const char** attributes, int count)
{
    auto& p = *static_cast<Properties*> (context);

    if (depth == 0)
    {
        p.isProperties = std::strcmp (name, "PROPERTIES") == 0;
        return;
    }

    if (depth == 1 && std::strcmp (name, "VALUE") == 0)
        for (int i = 0; i < count; ++i)
            if (std::strcmp (attributes[2 * i], "val") == 0)
                p.values.add (juce::String::fromUTF8 (attributes[2 * i + 1]));
}

// Used where only the parser's verdict on well-formedness matters.
void ignoreElements (void*, const char*, int, const char**, int) {}

juce::Result readWhole (const juce::File& file, std::string& bytes)
{
    // Non-blocking, so that a FIFO cannot hold up the start; the type is checked on what was opened.
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);

    if (fd < 0)
        return juce::Result::fail ("it cannot be opened (" + juce::String (std::strerror (errno)) + ")");

    struct stat info
    {
    };
    auto result = juce::Result::ok();

    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
        result = juce::Result::fail ("it is not a regular file");
    else if ((juce::int64) info.st_size > SettingsFile::maxBytes)
        result = juce::Result::fail ("it is larger than " + juce::String (SettingsFile::maxBytes) + " bytes");

    if (result.wasOk())
    {
        // One byte more than maxBytes: filling the buffer proves the file is over the limit even
        // if it grew after fstat, e.g. a 1048577-byte buffer filled means more than 1048576 bytes.
        bytes.resize ((size_t) SettingsFile::maxBytes + 1);
        size_t got = 0;

        for (;;)
        {
            const auto n = ::read (fd, bytes.data() + got, bytes.size() - got);

            // An interrupted read is retried rather than taken as a failure.
            if (n < 0 && errno == EINTR)
                continue;

            if (n < 0)
                result = juce::Result::fail ("it cannot be read (" + juce::String (std::strerror (errno)) + ")");

            // Zero is end of file; a recorded failure also ends the loop.
            if (n <= 0)
                break;

            got += (size_t) n;

            if (got == bytes.size())
            {
                result = juce::Result::fail ("it is larger than " + juce::String (SettingsFile::maxBytes) + " bytes");
                break;
            }
        }

        // Trimmed to what was read; on a failure the result is failed whatever the bytes hold.
        bytes.resize (got);
    }

    ::close (fd);
    return result;
}
} // namespace

bool SettingsFile::isUnsafeMarkup (const juce::String& text)
{
    // The framework parses a text as XML only from a '<' after leading blanks.
    if (! text.trimStart().startsWithChar ('<'))
        return false;

    // Text that passes the '<' test is run through the hardened parser, and any failure counts as
    // unsafe.
    juce::String problem;
    const auto* utf8 = text.toRawUTF8();
    return ! ArchiveReader::parseEvents (utf8, std::strlen (utf8), nullptr, ignoreElements, problem);
}

juce::Result SettingsFile::check (const juce::File& file)
{
    struct stat info
    {
    };

    // lstat, so a symbolic link that points nowhere still counts as present and then fails in
    // readWhole; only a path lstat cannot find gives the defaults.
    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return juce::Result::ok(); // no file: the defaults

    std::string bytes;

    if (const auto read = readWhole (file, bytes); read.failed())
        return read;

    // A zero-byte file is taken as holding no settings, like a missing one.
    if (bytes.empty())
        return juce::Result::ok();

    Properties properties;
    juce::String problem;

    if (! ArchiveReader::parseEvents (bytes.data(), bytes.size(), &properties, onElement, problem))
        return juce::Result::fail (problem.isNotEmpty() ? problem : juce::String ("it is not well-formed XML"));

    if (! properties.isProperties)
        return juce::Result::fail ("it holds no settings");

    // The framework parses every value again when it saves (and the window its own).
    for (auto& value : properties.values)
        if (isUnsafeMarkup (value))
            return juce::Result::fail ("a stored value holds markup that is not well-formed XML");

    return juce::Result::ok();
}

bool SettingsFile::setAsideIfUnreadable (const juce::File& file)
{
    const auto checked = check (file);

    if (checked.wasOk())
        return true;

    // The stamp has minute resolution, so two failures within a minute can name the same file; the
    // next check moves the second one to a free name.
    const auto stamp = juce::Time::getCurrentTime().formatted ("%Y%m%d_%H%M");
    auto kept = file.getSiblingFile (file.getFileNameWithoutExtension() + ".unreadable-" + stamp + file.getFileExtension());

    // A symbolic link already at that name is treated as taken too, so the rename never replaces
    // it.
    if (kept.exists() || kept.isSymbolicLink())
        kept = kept.getNonexistentSibling (true);

    // A rename keeps the bytes exactly (a link is moved as the link, a FIFO as the FIFO).
    if (::rename (file.getFullPathName().toRawUTF8(), kept.getFullPathName().toRawUTF8()) == 0)
    {
        juce::Logger::writeToLog ("Settings file could not be read (" + checked.getErrorMessage() + ") and was kept as \""
                                  + kept.getFullPathName() + "\"; the application starts with its default settings");
        return false;
    }

    // errno is captured before unlink can overwrite it.
    const auto renameError = juce::String (std::strerror (errno));
    ::unlink (file.getFullPathName().toRawUTF8());
    juce::Logger::writeToLog ("Settings file could not be read (" + checked.getErrorMessage() + ") nor kept aside (" + renameError
                              + "): \"" + file.getFullPathName() + "\"; the application starts with its default settings");
    return false;
}

juce::Result SettingsFile::write (const juce::File& file, const juce::StringPairArray& properties)
{
    // The framework's own form: a value that is XML goes in as an element, any other as text.
    juce::XmlElement document ("PROPERTIES");

    for (int i = 0; i < properties.size(); ++i)
    {
        const auto& value = properties.getAllValues()[i];
        auto* e = document.createNewChildElement ("VALUE");
        e->setAttribute ("name", properties.getAllKeys()[i]);

        // Same '<' test the reader uses: only a value the hardened parser accepts is handed to
        // parseXML, and one that is rejected or fails to parse is stored as plain "val" text.
        auto element = value.trimStart().startsWithChar ('<') && ! isUnsafeMarkup (value) ? juce::parseXML (value) : nullptr;

        if (element != nullptr)
            e->addChildElement (element.release());
        else
            e->setAttribute ("val", value);
    }

    juce::MemoryOutputStream text;
    // Written into memory first, so the file is replaced in a single AtomicFileWriter call.
    document.writeTo (text, {});
    return AtomicFileWriter::write (file, text.getData(), text.getDataSize());
}
