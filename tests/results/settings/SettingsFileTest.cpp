/*
 * Tests the guard around the settings file and the reader of the stored window values.
 * SettingsFile::check decides whether a file on disk can be read; setAsideIfUnreadable moves a
 * failing file to a sibling with an "unreadable-" name, writes one debug log line and returns
 * whether the original was kept; write stores properties in the framework's own layout, keeping a
 * symbolic link in place. WindowSettings::readElement parses the stored window element and
 * fromElement holds each value to its range, listing every value it had to correct.
 */
#include "ResultTestTools.h"

#include "LogCapture.h"
#include "results/settings/SettingsFile.h"
#include "results/settings/WindowSettings.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Opens the given number of elements and then closes them, so 2 gives "<a><a></a></a>"; 30,000
// levels test how deep a parser is willing to go.
std::string nested (int levels)
{
    std::string s;
    for (int i = 0; i < levels; ++i)
        s += "<a>";
    for (int i = 0; i < levels; ++i)
        s += "</a>";
    return s;
}

/** A settings file as the framework writes it, with the window's element and one more value. */
std::string settingsWith (const std::string& otherValue)
{
    // The window element's values are fixed, so the cases differ only in the extra value passed
    // in.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
           "  <VALUE name=\"Application\">\n    <Application WindowWidth=\"900\" WindowHeight=\"700\" WindowFullScreen=\"0\" "
           "DesktopScaleFactor=\"1.25\"/>\n  </VALUE>\n"
         + otherValue + "</PROPERTIES>\n";
}

/** Text as an attribute value holds it. */
std::string escaped (const std::string& text)
{
    std::string out;
    out.reserve (text.size() * 4);

    // Each of the four markup characters becomes its entity, so "<a>" becomes "&lt;a&gt;" and a
    // whole document can ride inside one attribute value, becoming markup again only once that
    // value is itself parsed.
    for (const auto c : text)
        out += c == '<' ? "&lt;" : c == '>' ? "&gt;"
                             : c == '&'     ? "&amp;"
                             : c == '"'     ? "&quot;"
                                            : std::string (1, c);

    return out;
}
} // namespace

TEST (SettingsFile, DamagedOrHostileFilesAreSetAsideWithALineInTheDebugLogAndSaneOnesKept)
{
    TemporaryHome home;
    const auto file = home.getConfigFolder().getChildFile ("Quorvane.settings");
    file.getParentDirectory().createDirectory();

    // Four entity levels each repeat the one below ten times (10, 100, 1,000, 10,000 characters)
    // and the root uses the last six times, so a few hundred bytes would expand to 60,000
    // characters.
    const std::string billionLaughs = "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                                      "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
                                      "<r>&d;&d;&d;&d;&d;&d;</r>";

    const struct
    {
        const char* name;
        std::string bytes;
        bool sane;
    } cases[] = {
        { "as the framework writes it", settingsWith (""), true },
        { "with a plain value", settingsWith ("  <VALUE name=\"other\" val=\"a &amp; b\"/>\n"), true },
        { "empty", "", true },
        { "30,000 nested elements", "<PROPERTIES><VALUE name=\"x\">" + nested (30'000) + "</VALUE></PROPERTIES>", false },
        { "30,000 nested elements in a stored value", settingsWith ("  <VALUE name=\"x\" val=\"" + escaped (nested (30'000)) + "\"/>\n"), false },
        { "entities expanding in a stored value", settingsWith ("  <VALUE name=\"x\" val=\"" + escaped (billionLaughs) + "\"/>\n"), false },
        { "entities expanding in the file", "<!DOCTYPE PROPERTIES [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]><PROPERTIES><VALUE name=\"x\" val=\"&b;\"/></PROPERTIES>", false },
        { "cut short", settingsWith ("").substr (0, 120), false },
        { "another document", "<Log_Table_Data_Archive/>", false },
        { "the framework's compressed binary form", std::string ("CPRP\x1f\x8b\x08\x00", 8), false },
        { "binary noise", std::string ("\x00\xff\xfe<\x01\x02", 6), false },
        { "larger than a megabyte", settingsWith ("  <VALUE name=\"x\" val=\"" + std::string (1'100'000, 'x') + "\"/>\n"), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        file.deleteFile();
        // The empty case is made with create() so that a zero-length file really exists on disk.
        ASSERT_TRUE (c.bytes.empty() ? file.create().wasOk() : file.replaceWithData (c.bytes.data(), c.bytes.size()));

        // check and setAsideIfUnreadable must agree on every case; on a mismatch the reason check
        // gives is printed.
        EXPECT_EQ (SettingsFile::check (file).wasOk(), c.sane) << SettingsFile::check (file).getErrorMessage();

        // The capture starts just before setting aside, so only that call's lines are counted.
        LogCapture log;
        EXPECT_EQ (SettingsFile::setAsideIfUnreadable (file), c.sane);

        const auto kept = file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "Quorvane.unreadable-*.settings");

        if (c.sane)
        {
            // A sane file stays where it is, nothing is set aside and nothing is logged.
            EXPECT_TRUE (file.existsAsFile());
            EXPECT_TRUE (kept.isEmpty());
            EXPECT_TRUE (log.getLines().isEmpty());
            continue;
        }

        // An unreadable file is moved, not copied: the original name is gone, exactly one sibling
        // holds the very same bytes, and the single log line names that sibling's full path.
        EXPECT_FALSE (file.exists());
        ASSERT_EQ (kept.size(), 1);
        juce::MemoryBlock block;
        kept[0].loadFileAsData (block);
        EXPECT_EQ (std::string (static_cast<const char*> (block.getData()), block.getSize()), c.bytes);
        ASSERT_EQ (log.getLines().size(), 1);
        EXPECT_TRUE (log.getLines()[0].startsWith ("Settings file could not be read (")) << log.getLines()[0];
        EXPECT_TRUE (log.getLines()[0].contains (kept[0].getFullPathName()));
        // Removing the kept copy lets the next case expect exactly one again.
        kept[0].deleteFile();
    }

    // Not a regular file: a FIFO (which would hold up the start) and a link to a device.
    ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0644), 0);
    // A FIFO is refused and its name removed, so a later start does not wait on it.
    EXPECT_FALSE (SettingsFile::setAsideIfUnreadable (file));
    EXPECT_FALSE (file.exists());
    ASSERT_EQ (::symlink ("/dev/zero", file.getFullPathName().toRawUTF8()), 0);
    // A link to a device is refused as well, and the link itself is removed instead of being
    // followed.
    EXPECT_FALSE (SettingsFile::setAsideIfUnreadable (file));
    EXPECT_FALSE (file.isSymbolicLink());
}

TEST (SettingsFile, WrittenInTheFrameworksFormThroughALink)
{
    TemporaryHome home;
    const auto elsewhere = home.getHome().getChildFile ("dotfiles/Quorvane.settings");
    const auto file = home.getConfigFolder().getChildFile ("Quorvane.settings");
    elsewhere.getParentDirectory().createDirectory();
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (elsewhere.create());
    // The settings path is a link to a file elsewhere in the home folder.
    ASSERT_TRUE (elsewhere.createSymbolicLink (file, true));

    juce::StringPairArray properties;
    properties.set ("Application", "<Application WindowWidth=\"900\" DesktopScaleFactor=\"1.25\"/>");
    // "a & <b" holds characters that need escaping, and the window element is itself markup stored
    // as a value.
    properties.set ("other", "a & <b");
    ASSERT_TRUE (SettingsFile::write (file, properties).wasOk());
    // Writing keeps the link at the settings path, and the written file passes check.
    EXPECT_TRUE (file.isSymbolicLink());
    EXPECT_TRUE (SettingsFile::check (file).wasOk());

    // The framework reads it back as it wrote it.
    juce::PropertiesFile::Options options;
    // JUCE's own PropertiesFile reads both values back unchanged, the escaped text and the window
    // element inside its value.
    juce::PropertiesFile reread (file, options);
    EXPECT_EQ (reread.getValue ("other"), "a & <b");
    const auto element = WindowSettings::readElement (reread.getValue ("Application"));
    EXPECT_EQ (element->getIntAttribute ("WindowWidth"), 900);
}

TEST (WindowSettings, EveryStoredValueIsCheckedAgainstItsRange)
{
    // Defaults are 840 by 640, not full screen, zoom 1.0; a width of 500 or -3 falls back to 840
    // while the oversized height is held at 10000; an unparsable height or a full-screen flag of 2
    // fall back; a zero, negative, NaN or infinite zoom gives 1.0, while 1e308 is held at 2.0 and
    // 0.1 raised to 0.7. Each changed value counts one correction; a wrong tag, text that isn't
    // XML or unclosed elements give defaults with none.
    const struct
    {
        const char* stored;
        int width, height;
        bool fullScreen;
        float zoom;
        int corrected;
    } cases[] = {
        { "<Application WindowWidth=\"900\" WindowHeight=\"700\" WindowFullScreen=\"1\" DesktopScaleFactor=\"1.25\"/>", 900, 700, true, 1.25f, 0 },
        { "<Application/>", 840, 640, false, 1.0f, 0 },
        { "<Application WindowWidth=\"500\" WindowHeight=\"99999999999999\"/>", 840, 10000, false, 1.0f, 2 },
        { "<Application WindowWidth=\"-3\" WindowHeight=\"12abc\" WindowFullScreen=\"2\"/>", 840, 640, false, 1.0f, 3 },
        { "<Application DesktopScaleFactor=\"0\"/>", 840, 640, false, 1.0f, 1 },
        { "<Application DesktopScaleFactor=\"-1.5\"/>", 840, 640, false, 1.0f, 1 },
        { "<Application DesktopScaleFactor=\"nan\"/>", 840, 640, false, 1.0f, 1 },
        { "<Application DesktopScaleFactor=\"inf\"/>", 840, 640, false, 1.0f, 1 },
        { "<Application DesktopScaleFactor=\"1e308\"/>", 840, 640, false, 2.0f, 1 },
        { "<Application DesktopScaleFactor=\"1e999\"/>", 840, 640, false, 1.0f, 1 },
        { "<Application DesktopScaleFactor=\"0.1\"/>", 840, 640, false, 0.7f, 1 },
        { "<Application DesktopScaleFactor=\"2\" WindowFullScreen=\"1\"/>", 840, 640, true, 2.0f, 0 },
        { "<Other WindowWidth=\"900\"/>", 840, 640, false, 1.0f, 0 },
        { "not xml", 840, 640, false, 1.0f, 0 },
        { "<a><a><a>", 840, 640, false, 1.0f, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        juce::StringArray corrected;
        // readElement is dereferenced for every row, text that isn't XML included, so it must
        // always return an element; fromElement adds one entry per corrected value to the list.
        const auto s = WindowSettings::fromElement (*WindowSettings::readElement (c.stored), &corrected);
        EXPECT_EQ (s.width, c.width);
        EXPECT_EQ (s.height, c.height);
        EXPECT_EQ (s.fullScreen, c.fullScreen);
        EXPECT_FLOAT_EQ (s.zoom, c.zoom);
        EXPECT_TRUE (std::isfinite (s.zoom));
        EXPECT_EQ (corrected.size(), c.corrected) << corrected.joinIntoString (", ");
    }

    // Thirty thousand nested elements are refused, not followed.
    juce::String problem;
    // A deep document gives back an element with no attributes and a problem text, rather than
    // being parsed to the bottom.
    const auto deep = WindowSettings::readElement ("<Application>" + juce::String (nested (30'000)) + "</Application>", &problem);
    EXPECT_EQ (deep->getNumAttributes(), 0);
    EXPECT_TRUE (problem.isNotEmpty());
}
