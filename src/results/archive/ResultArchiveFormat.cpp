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

constexpr juce::int64 secondsPerDay = 86400;

/** Days from 1970-01-01 to a date of the proleptic Gregorian calendar, month 1 to 12. */
constexpr juce::int64 daysFromCivil (juce::int64 year, int month, int day) noexcept
{
    year -= month <= 2 ? 1 : 0;
    const auto era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = year - era * 400;
    const auto dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const auto dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

/** The date of a day counted from 1970-01-01, month 1 to 12. */
void civilFromDays (juce::int64 days, juce::int64& year, int& month, int& day) noexcept
{
    days += 719468;
    const auto era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = days - era * 146097;
    const auto yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const auto dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const auto shiftedMonth = (5 * dayOfYear + 2) / 153;
    day = (int) (dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    month = (int) (shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

/** The span in which every instant's text names that very instant when read back, whatever the
    offset of the local time (none reaches two days): the framework reads four-digit years only,
    and computes the dates of the year 0 a day off. */
constexpr juce::int64 firstSafeMillis = (daysFromCivil (1, 1, 1) + 2) * secondsPerDay * 1000;
constexpr juce::int64 lastSafeMillis = (daysFromCivil (10000, 1, 1) - 2) * secondsPerDay * 1000;
static_assert (daysFromCivil (1970, 1, 1) == 0 && daysFromCivil (1, 1, 3) == -719160 && daysFromCivil (9999, 12, 29) == 2932894);
} // namespace

juce::String ResultArchiveFormat::dateText (juce::Time time)
{
    const auto millis = time.toMilliseconds();
    const auto wholeSeconds = millis >= 0 ? millis / 1000 : -((-millis + 999) / 1000);
    const auto milliseconds = (int) (millis - wholeSeconds * 1000);

    const auto seconds = (std::time_t) wholeSeconds;
    std::tm local {};
    const auto text = [milliseconds] (juce::int64 year, int month, int day, int hours, int minutes, int secondsOfMinute) {
        return juce::String::formatted ("%04lld-%02d-%02dT%02d:%02d:%06.03f", (long long) year, month, day, hours, minutes,
                                        secondsOfMinute + milliseconds / 1000.0);
    };

    // The offset is taken from the local time itself, as the reader adds it back. It is written
    // in minutes: an offset with seconds (the local mean time of a zone before its standard
    // time) or a leap second of a zone that counts them could not be read back, so such an
    // instant is written in UTC.
    if (localtime_r (&seconds, &local) != nullptr && local.tm_sec < 60)
    {
        const auto localSeconds = daysFromCivil ((juce::int64) local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) * secondsPerDay
                                + local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
        const auto offsetSeconds = localSeconds - wholeSeconds;

        if (offsetSeconds % 60 == 0 && std::abs (offsetSeconds) < 100 * 3600)
        {
            const auto offsetMinutes = (int) (offsetSeconds / 60);
            const auto localText = text ((juce::int64) local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);

            if (offsetMinutes == 0)
                return localText + "Z";

            return localText + juce::String::formatted ("%c%02d:%02d", offsetMinutes < 0 ? '-' : '+', std::abs (offsetMinutes) / 60, std::abs (offsetMinutes) % 60);
        }
    }

    const auto days = wholeSeconds >= 0 ? wholeSeconds / secondsPerDay : -((-wholeSeconds + secondsPerDay - 1) / secondsPerDay);
    const auto secondOfDay = (int) (wholeSeconds - days * secondsPerDay);
    juce::int64 year = 0;
    int month = 0, day = 0;
    civilFromDays (days, year, month, day);
    return text (year, month, day, secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60) + "Z";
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

juce::Time ResultArchiveFormat::readDate (const juce::String& stored)
{
    const auto time = juce::Time::fromISO8601 (stored);
    const auto millis = time.toMilliseconds();

    // Far from the ends of the four-digit years, every instant's text reads back as itself. An
    // instant near or past them (a hostile file: the reader takes years 0 to 9999 and lets
    // months, days and hours overflow) is taken only when its text would read back as itself;
    // otherwise it reads as a missing date does, so that each rewrite does not move it again.
    if ((millis >= firstSafeMillis && millis < lastSafeMillis) || juce::Time::fromISO8601 (dateText (time)) == time)
        return time;

    return {};
}

RtlResult ResultArchiveFormat::readFields (const std::function<const juce::String*(const char*)>& lookUp)
{
    RtlResult r;

    struct Reader
    {
        const juce::String* stored;
        double missingValue;

        juce::Time operator() (juce::Time) const { return stored != nullptr ? readDate (*stored) : juce::Time(); }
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
