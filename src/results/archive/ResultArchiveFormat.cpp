#include "results/archive/ResultArchiveFormat.h"

#include <ctime>

namespace
{
/** The characters the framework's XML writer passes through unescaped. */
bool isPlainXmlChar (juce::juce_wchar c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || c == ' ' || c == '.' || c == ',' || c == ';' || c == ':' || c == '-' || c == '('
        || c == ')' || c == '_' || c == '+' || c == '=' || c == '?' || c == '!' || c == '$'
        || c == '#' || c == '@' || c == '[' || c == ']' || c == '/' || c == '|' || c == '*'
        || c == '%' || c == '~' || c == '{' || c == '}' || c == '\'' || c == '\\';
}

int leadingInteger (const juce::String* text)
{
    return text != nullptr ? text->getIntValue() : 0;
}
} // namespace

juce::String ResultArchiveFormat::dateText (juce::Time time)
{
    const auto millis = time.toMilliseconds();
    const auto wholeSeconds = millis >= 0 ? millis / 1000 : -((-millis + 999) / 1000);
    const auto milliseconds = (int) (millis - wholeSeconds * 1000);

    const auto seconds = (std::time_t) wholeSeconds;
    std::tm local {};

    if (localtime_r (&seconds, &local) == nullptr)
        return time.toISO8601 (true);

    auto text = juce::String::formatted ("%04d-%02d-%02dT%02d:%02d:%06.03f",
                                         local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                         local.tm_hour, local.tm_min, local.tm_sec + milliseconds / 1000.0);

    const auto offsetMinutes = (int) (local.tm_gmtoff / 60);

    if (offsetMinutes == 0)
        return text + "Z";

    return text + juce::String::formatted ("%c%02d:%02d", offsetMinutes < 0 ? '-' : '+', std::abs (offsetMinutes) / 60, std::abs (offsetMinutes) % 60);
}

juce::String ResultArchiveFormat::doubleText (double value)
{
    // var's text of a double is the framework's round-trip form, the one XmlElement writes.
    return juce::var (value).toString();
}

void ResultArchiveFormat::appendEscaped (std::string& out, const juce::String& text)
{
    for (auto t = text.getCharPointer();;)
    {
        const auto c = t.getAndAdvance();

        if (c == 0)
            return;

        if (isPlainXmlChar (c))
        {
            out += (char) c;
            continue;
        }

        switch (c)
        {
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            case '>': out += "&gt;"; break;
            case '<': out += "&lt;"; break;
            default:
                out += "&#";
                out += std::to_string ((int) c);
                out += ';';
                break;
        }
    }
}

void ResultArchiveFormat::appendEmptyElement (std::string& out, int indentation, const char* tag,
                                              const std::vector<std::pair<const char*, juce::String>>& attributes)
{
    appendElement (out, indentation, tag, attributes, {});
}

void ResultArchiveFormat::appendElement (std::string& out, int indentation, const char* tag,
                                         const std::vector<std::pair<const char*, juce::String>>& attributes,
                                         const std::string& content)
{
    out.append ((size_t) indentation, ' ');
    out += '<';
    out += tag;

    const auto attributeIndent = (size_t) indentation + std::strlen (tag) + 1;
    size_t lineLength = 0;

    for (auto& [name, value] : attributes)
    {
        if (lineLength > 60)
        {
            out += newLine;
            out.append (attributeIndent, ' ');
            lineLength = 0;
        }

        const auto start = out.size();
        out += ' ';
        out += name;
        out += "=\"";
        appendEscaped (out, value);
        out += '"';
        lineLength += out.size() - start;
    }

    if (content.empty())
    {
        out += "/>";
        return;
    }

    out += '>';
    out += content;
    out += "</";
    out += tag;
    out += '>';
}

std::string ResultArchiveFormat::rowText (const RtlResult& result, const RowExtras* extras)
{
    std::vector<std::pair<const char*, juce::String>> attributes;
    attributes.reserve (32);
    forEachField (result, [&] (const char* name, juce::String value) { attributes.emplace_back (name, std::move (value)); });

    std::string out;
    out.reserve (1100);

    if (extras == nullptr)
    {
        appendEmptyElement (out, 4, rowTag, attributes);
        return out;
    }

    // The names were read from a well-formed document, so they are valid attribute names.
    std::vector<std::string> names;
    names.reserve (extras->attributes.size());

    for (auto& [name, value] : extras->attributes)
    {
        names.push_back (name.toStdString());
        attributes.emplace_back (names.back().c_str(), value);
    }

    appendElement (out, 4, rowTag, attributes, extras->children);
    return out;
}

std::string ResultArchiveFormat::documentStart (const juce::String& headerState, bool hasRows, int selectedRow)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    out += newLine;
    out += newLine;
    out += "<";
    out += rootTag;
    out += ">";
    out += newLine;
    if (selectedRow >= 0)
        appendEmptyElement (out, 2, headerTag, { { headerStateAttribute, headerState }, { headerSelectedRowAttribute, juce::String (selectedRow) } });
    else
        appendEmptyElement (out, 2, headerTag, { { headerStateAttribute, headerState } });
    out += newLine;
    out += "  <";
    out += rowsTag;
    out += hasRows ? ">" : "/>";
    return out;
}

std::string ResultArchiveFormat::documentEnd (bool hasRows)
{
    std::string out;

    if (hasRows)
    {
        out += newLine;
        out += "  </";
        out += rowsTag;
        out += ">";
    }

    out += newLine;
    out += "</";
    out += rootTag;
    out += ">";
    out += newLine;
    return out;
}

RtlResult ResultArchiveFormat::readFields (const std::function<const juce::String*(const char*)>& lookUp)
{
    RtlResult r;

    struct Reader
    {
        const juce::String* stored;
        double missingValue;

        juce::Time operator() (juce::Time) const { return stored != nullptr ? juce::Time::fromISO8601 (*stored) : juce::Time(); }
        juce::String operator() (const juce::String&) const { return stored != nullptr ? *stored : juce::String(); }
        int operator() (int) const { return leadingInteger (stored); }
        double operator() (double) const { return stored != nullptr ? stored->getDoubleValue() : missingValue; }
        float operator() (float) const { return (float) (*this) (0.0); }
        bool operator() (bool) const { return leadingInteger (stored) == 1; }
    };

    for (const auto& field : storedResultFields())
    {
        const Reader read { lookUp (field.name), field.missingValue };
        std::visit ([&] (auto member) { r.*member = read (r.*member); }, field.member);
    }

    return r;
}
