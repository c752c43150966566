#include "results/archive/ArchiveReader.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
//==============================================================================
// Characters XML 1.0 forbids travel through libxml2 as two characters: the escape U+10FFFD and
// U+100000 plus the forbidden character (all forbidden ones are below U+10000). A genuine escape
// character travels doubled. Both are private-use characters, which XML allows.
constexpr juce::juce_wchar escapeChar = 0x10fffd;
constexpr juce::juce_wchar markerBase = 0x100000;
const char escapeUtf8[] = "\xf4\x8f\xbf\xbd";

bool isXmlChar (juce::int64 c) noexcept
{
    return c == 0x9 || c == 0xa || c == 0xd || (c >= 0x20 && c <= 0xd7ff) || (c >= 0xe000 && c <= 0xfffd)
        || (c >= 0x10000 && c <= 0x10ffff);
}

bool isForbiddenCharacter (juce::int64 c) noexcept
{
    return c > 0 && c < 0x10000 && ! isXmlChar (c);
}

/** Parses a numeric character reference at text (which starts with "&#"): its value (saturated)
    and its length up to and including the ';', or 0 when it is not one. */
size_t parseCharacterReference (const char* text, size_t available, juce::int64& value)
{
    size_t i = 2;
    const bool hex = i < available && text[i] == 'x';

    if (hex)
        ++i;

    const auto firstDigit = i;
    value = 0;

    for (; i < available; ++i)
    {
        const auto c = text[i];
        int digit = -1;

        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;

        value = std::min<juce::int64> (value * (hex ? 16 : 10) + digit, 0x110000);
    }

    if (i == firstDigit || i >= available || text[i] != ';')
        return 0;

    return i + 1;
}

void appendReference (std::string& out, juce::int64 value)
{
    out += "&#";
    out += std::to_string (value);
    out += ';';
}

/** Reads one character of UTF-8 text or of markup (a raw character or a character reference). */
struct CharacterToken
{
    juce::int64 value = -1;
    size_t length = 0;
};

CharacterToken tokenAt (const char* text, size_t available, bool referencesToo)
{
    if (available == 0)
        return {};

    if (referencesToo && available > 2 && text[0] == '&' && text[1] == '#')
    {
        juce::int64 value = 0;

        if (const auto length = parseCharacterReference (text, available, value))
            return { value, length };

        return { '&', 1 };
    }

    // Four-byte sequences are the only ones that matter here (both special characters need four).
    const auto* u = reinterpret_cast<const unsigned char*> (text);

    if (available >= 4 && (u[0] & 0xf8) == 0xf0 && (u[1] & 0xc0) == 0x80 && (u[2] & 0xc0) == 0x80 && (u[3] & 0xc0) == 0x80)
        return { ((juce::int64) (u[0] & 0x07) << 18) | ((u[1] & 0x3f) << 12) | ((u[2] & 0x3f) << 6) | (u[3] & 0x3f), 4 };

    return { u[0], 1 };
}

/** Undoes the protection in text that libxml2 handed back: pairs of escape and marker become the
    forbidden character (as a reference in markup, raw in a value), doubled escapes one. */
std::string restore (const char* text, size_t size, bool markup)
{
    std::string out;
    out.reserve (size);

    for (size_t i = 0; i < size;)
    {
        const auto first = tokenAt (text + i, size - i, markup);

        if (first.value == escapeChar)
        {
            const auto second = tokenAt (text + i + first.length, size - i - first.length, markup);

            if (second.value == escapeChar)
            {
                out.append (text + i, first.length);
                i += first.length + second.length;
                continue;
            }

            if (second.value >= markerBase && isForbiddenCharacter (second.value - markerBase))
            {
                const auto c = (juce::juce_wchar) (second.value - markerBase);

                if (markup)
                {
                    appendReference (out, c);
                }
                else
                {
                    char utf8[8] = {};
                    const auto n = juce::CharPointer_UTF8 (utf8).getBytesRequiredFor (c);
                    juce::CharPointer_UTF8 (utf8).write (c);
                    out.append (utf8, n);
                }

                i += first.length + second.length;
                continue;
            }
        }

        out.append (text + i, first.length);
        i += first.length;
    }

    return out;
}

//==============================================================================
/** libxml2's errors go to the debug log through Contents::problem, never to the terminal. */
void collectError (void* context, xmlErrorPtr error);

/** No archive refers to other files; a document that tries must not reach the file system or
    the network. */
xmlParserInputPtr refuseExternalEntity (const char*, const char*, xmlParserCtxtPtr)
{
    return nullptr;
}

/** NOENT hands attribute values and texts over with &amp; and the like already replaced. It
    cannot expand anything else: the handlers record no entity declarations, so any other entity
    is undeclared, which is an error (no billion laughs, no external files). No XML_PARSE_HUGE:
    the default limits on depth, names and texts stay in force. */
constexpr int parserOptions = XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

void initialiseLibrary()
{
    static const bool initialised = [] {
        xmlInitParser();
        xmlSetExternalEntityLoader (refuseExternalEntity);
        return true;
    }();
    juce::ignoreUnused (initialised);
}

bool isWhitespace (const std::string& text)
{
    return text.find_first_not_of (" \t\r\n") == std::string::npos;
}

/** A qualified name as the document spells it. */
std::string qualifiedName (const xmlChar* localName, const xmlChar* prefix)
{
    std::string n;

    if (prefix != nullptr)
        n.append (reinterpret_cast<const char*> (prefix)).append (":");

    return n.append (reinterpret_cast<const char*> (localName));
}

/** The document is read as a stream of parser events: nothing is built but the rows, nothing
    recurses, and each row is taken the moment its end is parsed, so an error later on (after
    which libxml2 sends no more events) leaves every earlier row in place. */
class ArchiveParser
{
public:
    ArchiveParser (ArchiveReader::Contents& c, bool protectedTextIn) : contents (c), protectedText (protectedTextIn) {}

    static void startElement (void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar*,
                              int numNamespaces, const xmlChar** namespaces, int numAttributes, int,
                              const xmlChar** attributes)
    {
        static_cast<ArchiveParser*> (context)->start (localName, prefix, numNamespaces, namespaces, numAttributes, attributes);
    }

    static void endElement (void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar*)
    {
        static_cast<ArchiveParser*> (context)->end (localName, prefix);
    }

    static void characters (void* context, const xmlChar* text, int length)
    {
        static_cast<ArchiveParser*> (context)->text (reinterpret_cast<const char*> (text), (size_t) length);
    }

    static void cdataBlock (void* context, const xmlChar* text, int length)
    {
        static_cast<ArchiveParser*> (context)->cdata (reinterpret_cast<const char*> (text), (size_t) length);
    }

    bool sawRoot = false;
    juce::String problem;

private:
    juce::String decode (const char* text, size_t size) const
    {
        if (protectedText && size >= 4 && std::search (text, text + size, escapeUtf8, escapeUtf8 + 4) != text + size)
            return ArchiveReader::restoreForbiddenCharacters (text, size);

        return juce::String::fromUTF8 (text, (int) size);
    }

    juce::String decode (const xmlChar* text) const
    {
        const auto* t = reinterpret_cast<const char*> (text);
        return t != nullptr ? decode (t, std::strlen (t)) : juce::String();
    }

    void start (const xmlChar* localName, const xmlChar* prefix, int numNamespaces, const xmlChar** namespaces,
                int numAttributes, const xmlChar** attributes)
    {
        const auto level = depth++;

        if (level == 0)
        {
            sawRoot = true;
            return;
        }

        if (level == 1)
        {
            // Only the first element of each name counts; anything else at this level is passed over.
            const auto tag = qualifiedName (localName, prefix);
            inRows = false;

            if (! contents.hasHeader && tag == ResultArchiveFormat::headerTag)
            {
                contents.hasHeader = true;

                for (int i = 0; i < numAttributes; ++i)
                {
                    const auto* a = attributes + 5 * i;

                    if (a[1] != nullptr)
                        continue;

                    const auto* name = reinterpret_cast<const char*> (a[0]);
                    const auto value = decode (reinterpret_cast<const char*> (a[3]), (size_t) (a[4] - a[3]));

                    if (std::strcmp (name, ResultArchiveFormat::headerStateAttribute) == 0)
                        contents.headerState = value;
                    else if (std::strcmp (name, ResultArchiveFormat::headerSelectedRowAttribute) == 0 && value.containsOnly ("0123456789")
                             && value.isNotEmpty() && value.length() < 10)
                        contents.selectedRow = value.getIntValue();
                }
            }
            else if (! contents.hasRows && tag == ResultArchiveFormat::rowsTag)
            {
                contents.hasRows = true;
                inRows = true;
            }

            return;
        }

        if (level == 2 && inRows)
        {
            startRow (numNamespaces, namespaces, numAttributes, attributes);
            return;
        }

        if (inRow)
        {
            // Content of a row that this version does not know: kept as XML text.
            flushText();
            closePendingTag();
            children += '<';
            children += qualifiedName (localName, prefix);
            appendAttributes (numNamespaces, namespaces, numAttributes, attributes);
            tagPending = true;
        }
    }

    void end (const xmlChar* localName, const xmlChar* prefix)
    {
        const auto level = --depth;

        if (level >= 2 && inRow)
            flushText();

        if (level == 2 && inRow)
        {
            inRow = false;

            if (! isWhitespace (children))
            {
                if (row.extras == nullptr)
                    row.extras = std::make_unique<ResultArchiveFormat::RowExtras>();

                row.extras->children = std::move (children);
            }

            children.clear();
            contents.rows.push_back (std::move (row));
            row = {};
            return;
        }

        if (level > 2 && inRow)
        {
            if (tagPending)
            {
                children += "/>";
                tagPending = false;
            }
            else
            {
                children += "</";
                children += qualifiedName (localName, prefix);
                children += '>';
            }
        }
    }

    /** libxml2 hands a text over in pieces: each character reference on its own, and long texts
        in chunks. A forbidden character travels as two references (see protectForbiddenReferences),
        so the pieces are joined before they are decoded, or the pair would be split and written
        back as the reader's own markers, to be read as other characters the next time. */
    void text (const char* t, size_t size)
    {
        if (! inRow)
            return;

        closePendingTag();
        pendingText.append (t, size);
    }

    /** A CDATA section holds no references: those the protection put in its text are turned back
        into what the document said. It is kept as plain text, escaped. */
    void cdata (const char* t, size_t size)
    {
        if (! inRow)
            return;

        flushText();
        closePendingTag();
        const auto restored = protectedText ? restore (t, size, true) : std::string (t, size);
        ResultArchiveFormat::appendEscaped (children, juce::String::fromUTF8 (restored.data(), (int) restored.size()));
    }

    void flushText()
    {
        if (pendingText.empty())
            return;

        ResultArchiveFormat::appendEscaped (children, decode (pendingText.data(), pendingText.size()));
        pendingText.clear();
    }

    void closePendingTag()
    {
        if (tagPending)
        {
            children += '>';
            tagPending = false;
        }
    }

    void appendAttributes (int numNamespaces, const xmlChar** namespaces, int numAttributes, const xmlChar** attributes)
    {
        for (int i = 0; i < numNamespaces; ++i)
        {
            const auto* ns = namespaces + 2 * i;
            children += ns[0] != nullptr ? " xmlns:" + std::string (reinterpret_cast<const char*> (ns[0])) : std::string (" xmlns");
            children += "=\"";
            ResultArchiveFormat::appendEscaped (children, decode (ns[1]));
            children += '"';
        }

        for (int i = 0; i < numAttributes; ++i)
        {
            const auto* a = attributes + 5 * i;
            children += ' ';
            children += qualifiedName (a[0], a[1]);
            children += "=\"";
            ResultArchiveFormat::appendEscaped (children, decode (reinterpret_cast<const char*> (a[3]), (size_t) (a[4] - a[3])));
            children += '"';
        }
    }

    void startRow (int numNamespaces, const xmlChar** namespaces, int numAttributes, const xmlChar** attributes)
    {
        found.clear();

        for (int i = 0; i < numAttributes; ++i)
        {
            const auto* a = attributes + 5 * i;
            found.push_back ({ qualifiedName (a[0], a[1]), decode (reinterpret_cast<const char*> (a[3]), (size_t) (a[4] - a[3])) });
        }

        for (int i = 0; i < numNamespaces; ++i)
        {
            const auto* ns = namespaces + 2 * i;
            found.push_back ({ ns[0] != nullptr ? "xmlns:" + std::string (reinterpret_cast<const char*> (ns[0])) : std::string ("xmlns"),
                               decode (ns[1]) });
        }

        // Fields are asked for in the order the archive writes them, so the next attribute is
        // nearly always the one wanted; anything else (foreign files, missing fields) is searched.
        size_t next = 0;

        row.result = std::make_unique<RtlResult> (ResultArchiveFormat::readFields ([&] (const char* field) -> const juce::String* {
            if (next < found.size() && found[next].name == field)
            {
                found[next].used = true;
                return &found[next++].value;
            }

            for (size_t i = 0; i < found.size(); ++i)
            {
                if (found[i].name == field)
                {
                    found[i].used = true;
                    next = i + 1;
                    return &found[i].value;
                }
            }

            return nullptr;
        }));

        for (auto& a : found)
        {
            if (! a.used)
            {
                if (row.extras == nullptr)
                    row.extras = std::make_unique<ResultArchiveFormat::RowExtras>();

                row.extras->attributes.emplace_back (juce::String::fromUTF8 (a.name.data(), (int) a.name.size()), std::move (a.value));
            }
        }

        inRow = true;
        tagPending = false;
        children.clear();
        pendingText.clear();
    }

    ArchiveReader::Contents& contents;
    const bool protectedText;
    int depth = 0;
    bool inRows = false;
    bool inRow = false;
    bool tagPending = false;
    ArchiveReader::Row row;
    std::string children;
    std::string pendingText; ///< the row content's text not decoded yet (see text)

    struct Attribute
    {
        std::string name;
        juce::String value;
        bool used = false;
    };

    /** The attributes of the row being read. Kept from row to row: a vector made and freed for
        every row leaves freed blocks that the rows' kept texts are then cut from, with slack,
        and the loaded table holds more memory than its texts need. */
    std::vector<Attribute> found;
};

void collectError (void* context, xmlErrorPtr error)
{
    auto& parser = *static_cast<ArchiveParser*> (context);

    if (parser.problem.isEmpty() && error != nullptr && error->level >= XML_ERR_ERROR)
        parser.problem = juce::String (error->message != nullptr ? error->message : "XML error").trim()
                       + " (line " + juce::String (error->line) + ")";
}
} // namespace

//==============================================================================
std::string ArchiveReader::protectForbiddenReferences (const char* data, size_t size, bool& changed)
{
    changed = false;
    std::string out;

    const auto flushTo = [&] (size_t& copied, size_t upTo) {
        if (! changed)
        {
            out.reserve (size + 64);
            changed = true;
        }

        out.append (data + copied, upTo - copied);
        copied = upTo;
    };

    size_t copied = 0;

    for (size_t i = 0; i < size;)
    {
        const auto c = (unsigned char) data[i];

        if (c == '&' && i + 2 < size && data[i + 1] == '#')
        {
            juce::int64 value = 0;
            const auto length = parseCharacterReference (data + i, size - i, value);

            if (length > 0 && (isForbiddenCharacter (value) || value == escapeChar))
            {
                flushTo (copied, i);
                appendReference (out, escapeChar);
                appendReference (out, value == escapeChar ? escapeChar : markerBase + value);
                i += length;
                copied = i;
                continue;
            }

            i += std::max<size_t> (length, 1);
            continue;
        }

        if (c == 0xf4 && i + 4 <= size && std::memcmp (data + i, escapeUtf8, 4) == 0)
        {
            flushTo (copied, i + 4);
            out.append (escapeUtf8, 4);
            i += 4;
            continue;
        }

        ++i;
    }

    if (changed)
        out.append (data + copied, size - copied);

    return out;
}

juce::String ArchiveReader::restoreForbiddenCharacters (const char* utf8, size_t size)
{
    const auto text = restore (utf8, size, false);
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}
namespace
{
/** The text handed to the parser piece by piece, as a file is read. */
struct TextSource
{
    const char* text;
    size_t size;
    size_t done = 0;

    static int read (void* context, char* buffer, int length)
    {
        auto& source = *static_cast<TextSource*> (context);
        const auto n = std::min (source.size - source.done, (size_t) std::max (length, 0));
        std::memcpy (buffer, source.text + source.done, n);
        source.done += n;
        return (int) n;
    }

    static int close (void*) { return 0; }
};

/** Runs libxml2's event parser over the text with only the given handlers (no tree is built);
    false when no parser could be made.

    The text is read by the parser as from a file, piece by piece: it then holds only what it
    has not parsed yet, so its limit on unparsed input (ten million bytes, which a whole archive
    of twelve thousand rows already passes when handed over at once) bounds single names, values
    and texts, as meant, instead of the whole file. The document parser also keeps its limit on
    nesting depth (the push parser would not). */
bool runEventParser (const char* text, size_t size, xmlSAXHandler& handler, void* userData, bool& wellFormed)
{
    TextSource source { text, size };
    auto* context = xmlCreateIOParserCtxt (&handler, userData, TextSource::read, TextSource::close, &source, XML_CHAR_ENCODING_NONE);

    if (context == nullptr)
        return false;

    xmlCtxtUseOptions (context, parserOptions);
    xmlParseDocument (context);
    wellFormed = context->wellFormed != 0;
    xmlFreeParserCtxt (context);
    return true;
}
} // namespace

//==============================================================================
ArchiveReader::Contents ArchiveReader::readText (const void* data, size_t size)
{
    Contents contents;

    if (size > (size_t) maxArchiveBytes)
    {
        contents.damaged = true;
        contents.problem = "the file is larger than " + juce::String (maxArchiveBytes) + " bytes";
        return contents;
    }

    initialiseLibrary();

    bool protectedText = false;
    const auto protectedCopy = protectForbiddenReferences (static_cast<const char*> (data), size, protectedText);
    const auto* text = protectedText ? protectedCopy.data() : static_cast<const char*> (data);
    const auto textSize = protectedText ? protectedCopy.size() : size;

    // Only the handlers below: no tree is built.
    xmlSAXHandler handler {};
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = ArchiveParser::startElement;
    handler.endElementNs = ArchiveParser::endElement;
    handler.characters = ArchiveParser::characters;
    handler.cdataBlock = ArchiveParser::cdataBlock;
    handler.serror = collectError;

    ArchiveParser parser (contents, protectedText);
    bool wellFormed = false;

    if (! runEventParser (text, textSize, handler, &parser, wellFormed))
        parser.problem = "the XML parser could not be created";

    if (! wellFormed || ! parser.sawRoot)
    {
        contents.damaged = true;
        contents.problem = parser.problem.isNotEmpty() ? parser.problem
                         : parser.sawRoot              ? juce::String ("the XML is not well-formed")
                                                       : juce::String ("the file holds no XML document");
    }

    return contents;
}

ArchiveReader::Contents ArchiveReader::readFile (const juce::File& file)
{
    Contents contents;
    contents.damaged = true;

    // Non-blocking, so that opening a FIFO returns at once; the type is checked on what was
    // opened, so nothing can be swapped in between.
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);

    if (fd < 0)
    {
        contents.problem = "it cannot be opened (" + juce::String (std::strerror (errno)) + ")";
        return contents;
    }

    struct stat info
    {
    };
    std::string bytes;
    const auto isRegular = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode);
    contents.empty = isRegular && info.st_size == 0;

    if (! isRegular)
    {
        contents.problem = "it is not a regular file";
    }
    else if ((juce::int64) info.st_size > maxArchiveBytes)
    {
        contents.problem = "the file is larger than " + juce::String (maxArchiveBytes) + " bytes";
    }
    else
    {
        // Read no more than the limit, even if the file grows meanwhile.
        bytes.resize ((size_t) info.st_size);
        size_t got = 0;

        for (;;)
        {
            if (got == bytes.size())
            {
                if ((juce::int64) bytes.size() >= maxArchiveBytes)
                    break;

                bytes.resize (std::min<size_t> (bytes.size() + 65536, (size_t) maxArchiveBytes + 1));
            }

            const auto n = ::read (fd, bytes.data() + got, bytes.size() - got);

            if (n < 0 && errno == EINTR)
                continue;

            if (n < 0)
            {
                contents.problem = "it cannot be read (" + juce::String (std::strerror (errno)) + ")";
                break;
            }

            if (n == 0)
                break;

            got += (size_t) n;
        }

        bytes.resize (got);

        if ((juce::int64) got > maxArchiveBytes)
            contents.problem = "the file is larger than " + juce::String (maxArchiveBytes) + " bytes";
    }

    ::close (fd);

    if (contents.problem.isNotEmpty())
        return contents;

    if (contents.empty)
    {
        contents.damaged = false;
        return contents;
    }

    return readText (bytes.data(), bytes.size());
}

//==============================================================================
namespace
{
struct EventForwarder
{
    void* userData;
    void (*startElement) (void*, const char*, int, const char**, int);
    juce::String problem;
    int depth = 0;
};

void forwardStart (void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar*, int, const xmlChar**,
                   int numAttributes, int, const xmlChar** attributes)
{
    auto& f = *static_cast<EventForwarder*> (context);
    std::vector<std::string> texts;
    texts.reserve ((size_t) numAttributes * 2);

    for (int i = 0; i < numAttributes; ++i)
    {
        const auto* a = attributes + 5 * i;
        texts.push_back (qualifiedName (a[0], a[1]));
        texts.emplace_back (reinterpret_cast<const char*> (a[3]), (size_t) (a[4] - a[3]));
    }

    std::vector<const char*> pointers;
    pointers.reserve (texts.size());

    for (auto& t : texts)
        pointers.push_back (t.c_str());

    f.startElement (f.userData, qualifiedName (localName, prefix).c_str(), f.depth++, pointers.data(), numAttributes);
}

void forwardEnd (void* context, const xmlChar*, const xmlChar*, const xmlChar*)
{
    --static_cast<EventForwarder*> (context)->depth;
}

void forwardError (void* context, xmlErrorPtr error)
{
    auto& f = *static_cast<EventForwarder*> (context);

    if (f.problem.isEmpty() && error != nullptr && error->level >= XML_ERR_ERROR)
        f.problem = juce::String (error->message != nullptr ? error->message : "XML error").trim();
}
} // namespace

bool ArchiveReader::parseEvents (const char* text, size_t size, void* userData,
                                 void (*startElement) (void*, const char*, int, const char**, int),
                                 juce::String& problem)
{
    if (size > (size_t) maxArchiveBytes)
    {
        problem = "the text is too long";
        return false;
    }

    initialiseLibrary();

    xmlSAXHandler handler {};
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = forwardStart;
    handler.endElementNs = forwardEnd;
    handler.serror = forwardError;

    EventForwarder forwarder { userData, startElement, {} };
    bool wellFormed = false;

    runEventParser (text, size, handler, &forwarder, wellFormed);

    problem = forwarder.problem;
    return wellFormed;
}
