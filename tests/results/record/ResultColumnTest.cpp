/*
 * Checks the catalogue of result columns that LogTableData exposes, and how each column formats,
 * quotes and compares results. The expected table lists all 35 columns in display order with their
 * ids, titles, widths and flags; lookups by id and by position must agree with it. Unknown ids
 * give -1, and positions out of range give an empty default column. The tests then trace cell
 * texts, CSV quoting and every comparator on hand-built results.
 */
#include "ResultTestTools.h"
#include "results/csv/CsvText.h"

namespace
{
// Expected attributes of one column, in the same order as the catalogue's fields.
struct ColumnRow
{
    int id;
    const char* title;
    const char* shortTitle;
    int width;
    bool shown;
    bool sortable;
};

// The catalogue in its fixed order.
const ColumnRow catalogue[] = {
    { 1, "Date/Time", "Date/Time", 121, true, true },
    { 2, "Type", "Type", 101, true, true },
    { 3, "Device", "Device", 135, true, true },
    { 4, "Measurement Type", "Meas Type", 58, false, true },
    { 5, "Input Channel", "Inp Ch", 35, false, true },
    { 6, "Sample Rate", "SR", 50, true, true },
    { 7, "Bit Depth", "Bits", 20, false, true },
    { 8, "Buffer Size", "Buffer", 50, true, true },
    { 9, "Reported Input Latency", "Rep In Lat", 53, false, true },
    { 10, "Reported Output Latency", "Rep Out Lat", 63, false, true },
    { 29, "CoreAudio Input Device Latency", "OSX In Dev Lat", 71, false, true },
    { 30, "CoreAudio Output Device Latency", "OSX Out Dev Lat", 81, false, true },
    { 13, "CoreAudio Input Safety Offset", "OSX In Safety", 81, false, true },
    { 14, "CoreAudio Output Safety Offset", "OSX Out Safety", 81, false, true },
    { 35, "CoreAudio Input Buffer Frame Size", "OSX In Buf", 81, false, true },
    { 36, "CoreAudio Output Buffer Frame Size", "OSX Out Buf", 91, false, true },
    { 15, "CoreAudio Input Stream Latency", "OSX In StrmLat", 81, false, true },
    { 16, "CoreAudio Output Stream Latency", "OSX Out StrmLat", 91, false, true },
    { 17, "Reported RTL", "Rep RTL", 50, true, true },
    { 18, "Measured RTL", "Meas RTL", 57, true, true },
    { 19, "Measured RTL (ms)", "Meas RTL (ms)", 81, true, true },
    { 20, "Return Level", "Return", 50, true, true },
    { 21, "Noise Floor", "Noise", 50, true, true },
    { 22, "Correlation Factor", "Correlation", 65, true, true },
    { 23, "Valid", "Valid", 50, true, true },
    { 32, "Device Restarted", "Device Restarted", 50, true, true },
    { 33, "Device Stopped", "Device Stopped", 50, true, true },
    { 34, "Device Error", "Device Error", 50, true, true },
    { 24, "Suspect Result", "Suspect", 50, true, true },
    { 25, "Audio Glitch", "Glitch", 50, true, true },
    { 26, "Num Inputs", "Num Ins", 46, false, true },
    { 27, "Num Outputs", "Num Outs", 56, false, true },
    { 28, "Num I/O", "Num I/O", 46, false, true },
    { 31, "Notes", "Notes", 200, true, false },
    { 37, "Extended Mode", "Ext", 50, true, true },
};

class ResultColumnTest : public testing::Test
{
protected:
    TemporaryHome home;
    // LogTableData on an archive in the temporary home, used only for its column catalogue.
    LogTableData data { home.getConfigFolder().getChildFile ("archive.xml") };

    // With quote set, goes through CsvText::field, which wraps text columns in quotes; otherwise
    // returns the plain cell text.
    juce::String text (int columnId, const RtlResult& r, bool quote = false) const
    {
        const auto column = data.getColumn (data.indexOfColumnId (columnId));
        return quote ? CsvText::field (column, r) : column.format (r);
    }

    // The comparator's strict less-than on the two results, called with pointers as the table
    // calls it.
    bool less (int columnId, const RtlResult& a, const RtlResult& b) const
    {
        return data.getColumn (data.indexOfColumnId (columnId)).comparator (&a, &b);
    }
};
} // namespace

TEST_F (ResultColumnTest, CatalogueHasTheThirtyFiveColumnsInOrder)
{
    // Ids 11 and 12 are absent, so there are 35 columns with ids from 1 to 37 and their display
    // order is not their id order.
    ASSERT_EQ (data.getNumColumns(), 35);

    for (int i = 0; i < 35; ++i)
    {
        const auto& expected = catalogue[i];
        const auto c = data.getColumn (i);
        SCOPED_TRACE (expected.title);
        EXPECT_EQ (c.id, expected.id);
        EXPECT_EQ (c.title, expected.title);
        EXPECT_EQ (c.shortTitle, expected.shortTitle);
        EXPECT_EQ (c.width, expected.width);
        EXPECT_EQ (c.visibleByDefault, expected.shown);
        EXPECT_EQ (c.sortable, expected.sortable);
        EXPECT_TRUE (c.tooltip.isNotEmpty());
        EXPECT_TRUE ((bool) c.formatter);
        EXPECT_TRUE ((bool) c.comparator);
        // Only Notes (id 31) has a setter, matching its tooltip about double-click editing.
        EXPECT_EQ ((bool) c.setter, expected.id == 31);
        EXPECT_EQ (data.indexOfColumnId (expected.id), i);
        EXPECT_EQ (data.getColumnId (i), expected.id);
        EXPECT_EQ (data.getColumnShortTitle (i), expected.shortTitle);
        EXPECT_EQ (data.getColumnWidth (i), expected.width);
        EXPECT_EQ (data.isColumnVisibleByDefault (i), expected.shown);
        EXPECT_EQ (data.isColumnSortable (i), expected.sortable);
    }
}

TEST_F (ResultColumnTest, TooltipsOfSelectedColumns)
{
    EXPECT_EQ (data.getColumnTooltip (0), "Date/Time");
    EXPECT_EQ (data.getColumnTooltip (data.indexOfColumnId (29)),
               "Device latency reported by CoreAudio for the input excluding the buffer size (in samples) - this is just one sub-component of the overall input latency");
    EXPECT_EQ (data.getColumnTooltip (data.indexOfColumnId (14)),
               "Safety offset reported by CoreAudio for the output (in samples) - this is just one sub-component of the overall output latency");
    EXPECT_EQ (data.getColumnTooltip (data.indexOfColumnId (16)),
               "Stream latency reported by CoreAudio for the output (in samples) - this is just one sub-component of the overall output latency");
    EXPECT_EQ (data.getColumnTooltip (data.indexOfColumnId (22)),
               "This factor indicates how well the returned signal matches the test signal at the measured RTL offset");
    EXPECT_EQ (data.getColumnTooltip (data.indexOfColumnId (31)), "User notes/comments (double-click to edit)");
    EXPECT_EQ (data.getColumnTooltip (data.indexOfColumnId (28)), "Number of active inputs & outputs");
}

TEST_F (ResultColumnTest, UnknownIdentifiersAndPositionsGiveTheDefaultEntry)
{
    // 11 and 12 are the gaps in the ids; 0, -1 and 38 lie outside the range.
    for (int id : { 11, 12, 0, -1, 38 })
        EXPECT_EQ (data.indexOfColumnId (id), -1) << id;

    for (int position : { -1, 35, 40 })
    {
        // Positions -1, 35 and 40 lie outside 0 to 34 and all give the default column, which is
        // visible and sortable but has no functions.
        const auto c = data.getColumn (position);
        EXPECT_EQ (c.id, -1);
        EXPECT_TRUE (c.title.isEmpty() && c.shortTitle.isEmpty() && c.tooltip.isEmpty());
        EXPECT_EQ (c.width, 0);
        EXPECT_TRUE (c.visibleByDefault);
        EXPECT_TRUE (c.sortable);
        EXPECT_FALSE (c.formatter || c.setter || c.comparator);
        EXPECT_EQ (data.getColumnId (position), -1);
        EXPECT_EQ (data.getColumnShortTitle (position), "");
        EXPECT_TRUE (data.isColumnSortable (position));
    }
}

TEST_F (ResultColumnTest, CellTexts)
{
    RtlResult r;
    // Month 5 counts from zero, so this is 3 June; the expected text drops the 123 ms.
    r.dateTime = juce::Time (2023, 5, 3, 14, 5, 9, 123, true);
    r.sampleRateHz = 44100.5;
    r.correlationFactor = 17.26f;
    r.latencySamples = 441;
    r.returnLevelDb = -12.3f;
    r.deviceInputLatencySamples = 100;
    r.deviceOutputLatencySamples = 150;
    r.numInputs = 2;
    r.numOutputs = 6;
    r.measurementType = 3;

    struct Case
    {
        int id;
        const char* expected;
    };
    // Reported RTL is 100 + 150 = 250; Num I/O is 2 + 6 = 8; Noise Floor left unset reads -250.0;
    // the correlation 17.26 rounds to one decimal; Measured RTL shows N/A while the result is not
    // valid.
    for (auto c : { Case { 1, "3 Jun 2023 14:05:09" }, Case { 6, "44100.5" }, Case { 22, "17.3" }, Case { 21, "-250.0" },
                    Case { 20, "-12.3" }, Case { 17, "250" }, Case { 18, "N/A" }, Case { 19, "N/A" },
                    Case { 23, "False" }, Case { 28, "8" }, Case { 4, "Correlation" }, Case { 5, "N/A" }, Case { 31, "" } })
        EXPECT_EQ (text (c.id, r), c.expected) << c.id;

    r.validMeasurement = true;
    r.sampleRateHz = 44100.0;
    EXPECT_EQ (text (18, r), "441");
    // At 44100 Hz, 441 samples are exactly 10 ms, shown with three decimals.
    EXPECT_EQ (text (19, r), "10.000");
    EXPECT_EQ (text (6, r), "44100");
    EXPECT_EQ (text (23, r), "True");
    r.sampleRateHz = 96000.0;
    EXPECT_EQ (text (6, r), "96000");
    r.sampleRateHz = 1000000.0;
    // A whole rate prints without a fraction, but a million switches to exponent form.
    EXPECT_EQ (text (6, r), "1e+06");
    r.measurementType = 7;
    // A measurement type with no name gives an empty cell.
    EXPECT_EQ (text (4, r), "");
}

TEST_F (ResultColumnTest, CsvQuotingOfTextsOnly)
{
    RtlResult r;
    r.deviceName = "Box \"Pro\", 2";
    // Text fields are wrapped in quotes and their inner quotes doubled, so the comma in the device
    // name stays inside one field.
    EXPECT_EQ (text (3, r, true), "\"Box \"\"Pro\"\", 2\"");
    EXPECT_EQ (text (3, r, false), "Box \"Pro\", 2");
    EXPECT_EQ (text (18, r, true), "\"N/A\"");
    EXPECT_EQ (text (19, r, true), "\"N/A\"");
    EXPECT_EQ (text (31, r, true), "\"\"");
    EXPECT_EQ (text (23, r, true), "False");
    EXPECT_EQ (text (8, r, true), "0");
    EXPECT_EQ (text (21, r, true), "-250.0");
    // N/A, empty notes and the type name are quoted as texts, while booleans and numbers stay
    // bare.
    EXPECT_EQ (text (4, r, true), "\"None\"");
}

TEST_F (ResultColumnTest, ComparatorsOfEveryKind)
{
    RtlResult low, high;
    low.dateTime = juce::Time (1000);
    high.dateTime = juce::Time (1001);
    low.deviceTypeName = "ALSA";
    high.deviceTypeName = "jack";
    low.deviceName = "Interface 2";
    high.deviceName = "interface 10";
    // Type 3 must sort before type 0, so this column does not order by the raw number.
    low.measurementType = 3;
    high.measurementType = 0;
    low.activeInput = "in 9";
    // "in 9" before "In 10" needs both natural number order and a comparison that ignores case.
    high.activeInput = "In 10";
    low.sampleRateHz = 44100.0;
    high.sampleRateHz = 48000.0;
    low.bitDepth = 16;
    high.bitDepth = 24;
    low.bufferSizeSamples = 64;
    high.bufferSizeSamples = 128;
    low.deviceInputLatencySamples = 10;
    high.deviceInputLatencySamples = 20;
    low.deviceOutputLatencySamples = 5;
    high.deviceOutputLatencySamples = 10;
    low.coreAudioDeviceInputLatency = 1;
    high.coreAudioDeviceInputLatency = 2;
    low.coreAudioDeviceOutputLatency = 1;
    high.coreAudioDeviceOutputLatency = 2;
    low.coreAudioInputSafetyOffset = 1;
    high.coreAudioInputSafetyOffset = 2;
    low.coreAudioOutputSafetyOffset = 1;
    high.coreAudioOutputSafetyOffset = 2;
    low.coreAudioInputBufferFrameSize = 1;
    high.coreAudioInputBufferFrameSize = 2;
    low.coreAudioOutputBufferFrameSize = 1;
    high.coreAudioOutputBufferFrameSize = 2;
    low.coreAudioInputStreamLatency = 1;
    high.coreAudioInputStreamLatency = 2;
    low.coreAudioOutputStreamLatency = 1;
    high.coreAudioOutputStreamLatency = 2;
    low.latencySamples = 400;
    high.latencySamples = 441; // 9.07 ms before 9.19 ms
    low.returnLevelDb = -30.0f;
    high.returnLevelDb = -3.0f;
    low.noiseFloorDb = -120.0f;
    high.noiseFloorDb = -90.0f;
    low.correlationFactor = 2.0f;
    high.correlationFactor = 20.0f;
    // Every flag is set only on high, so each boolean column must order false before true.
    high.validMeasurement = high.deviceRestarted = high.deviceStopped = high.deviceError = true;
    high.suspectResult = high.xRunOccurred = high.extendedMode = true;
    low.numInputs = 1;
    high.numInputs = 2;
    low.numOutputs = 1;
    high.numOutputs = 2;
    low.notes = "note 2";
    high.notes = "Note 10";

    // Every column orders low before high, and never high before low.
    for (int i = 0; i < data.getNumColumns(); ++i)
    {
        const auto c = data.getColumn (i);
        EXPECT_TRUE (c.comparator (&low, &high)) << c.title;
        EXPECT_FALSE (c.comparator (&high, &low)) << c.title;
        // A result compared with itself must give false, as a strict weak ordering requires.
        EXPECT_FALSE (c.comparator (&low, &low)) << c.title;
    }
}

TEST_F (ResultColumnTest, NaturalOrderIgnoresCase)
{
    RtlResult a, b;
    a.deviceName = "Interface 2";
    b.deviceName = "Interface 10";
    EXPECT_TRUE (less (3, a, b));
    EXPECT_FALSE (less (3, b, a));

    b.deviceName = "INTERFACE 2";
    // Names that differ only in case compare equal both ways.
    EXPECT_FALSE (less (3, a, b));
    EXPECT_FALSE (less (3, b, a));
}

TEST_F (ResultColumnTest, MeasuredLatencyOrdersIgnoreValidity)
{
    RtlResult invalid, valid;
    invalid.latencySamples = 900;
    invalid.sampleRateHz = 48000.0;
    valid.validMeasurement = true;
    valid.latencySamples = 500;
    valid.sampleRateHz = 48000.0;

    EXPECT_EQ (text (18, invalid), "N/A");
    // The invalid result shows N/A but still sorts by its 900 samples, so 500 comes first in both
    // the samples and the milliseconds columns.
    EXPECT_TRUE (less (18, valid, invalid));
    EXPECT_TRUE (less (19, valid, invalid));
    EXPECT_FALSE (less (18, invalid, valid));
}
