/*
 * Builds the catalogue of result columns. Each entry pairs display data (id, titles, tooltip,
 * width, default visibility, sortability) with a formatter that turns a result into text, a
 * comparator that orders two results, and a CsvForm for how the text goes into CSV; text columns
 * add orderText, and the notes add a setter. Builders for each kind of field make the formatter
 * and comparator read the same getter, so what is shown and how it sorts agree. The array holds 35
 * columns in the order added; the ids are unique but not sequential, and 11 and 12 are absent.
 */
#include "results/record/ResultColumn.h"

// A column without a formatter gives empty text rather than failing.
juce::String ResultColumn::format (const RtlResult& result) const
{
    return formatter ? formatter (&result) : juce::String();
}

namespace
{
using R = const RtlResult*;

// Spelled as the plain words "True" and "False", with no translation.
juce::String truthText (bool value)
{
    return value ? "True" : "False";
}

bool naturallyLess (const juce::String& a, const juce::String& b)
{
    // compareNatural orders runs of digits by value, so "Input 2" sorts before "Input 10"; the
    // false argument makes case not matter.
    return a.compareNatural (b, false) < 0;
}

/** Builder for one catalogue entry, so that the table below reads like the column list. */
ResultColumn column (int id, const juce::String& title, const juce::String& shortTitle, const juce::String& tooltip,
                     int width, bool visibleByDefault, bool sortable, ResultColumn::CsvForm csvForm,
                     ResultColumn::Formatter formatter, ResultColumn::Comparator comparator)
{
    // orderText and setter are not set here; textColumn and the notes entry add them.
    ResultColumn c;
    c.csvForm = csvForm;
    c.id = id;
    c.title = title;
    c.shortTitle = shortTitle;
    c.tooltip = tooltip;
    c.width = width;
    c.visibleByDefault = visibleByDefault;
    c.sortable = sortable;
    c.formatter = std::move (formatter);
    c.comparator = std::move (comparator);
    return c;
}

/** An integer field shown as decimal digits and ordered by value. */
template <typename Getter>
ResultColumn integerColumn (int id, const juce::String& title, const juce::String& shortTitle, const juce::String& tooltip,
                            int width, bool visibleByDefault, Getter get)
{
    // Both lambdas capture the getter by copy, so one getter drives both the text and the order;
    // every integer column is sortable and goes to CSV as a number.
    return column (
        id, title, shortTitle, tooltip, width, visibleByDefault, true, ResultColumn::CsvForm::number,
        [get] (R r) { return juce::String (get (*r)); },
        [get] (R a, R b) { return get (*a) < get (*b); });
}

/** A flag shown as "True"/"False", false ordered before true. */
template <typename Getter>
ResultColumn flagColumn (int id, const juce::String& title, const juce::String& shortTitle, const juce::String& tooltip, Getter get)
{
    // The order puts false before true and treats equal flags as equal: !a && b holds only for the
    // pair (false, true), which keeps a strict weak ordering. Every flag column is 50 wide,
    // visible by default and sortable.
    return column (
        id, title, shortTitle, tooltip, 50, true, true, ResultColumn::CsvForm::number,
        [get] (R r) { return truthText (get (*r)); },
        [get] (R a, R b) { return ! get (*a) && get (*b); });
}

/** A level shown with one decimal and ordered by value. */
template <typename Getter>
ResultColumn levelColumn (int id, const juce::String& title, const juce::String& shortTitle, const juce::String& tooltip,
                          int width, Getter get)
{
    // Shown with one decimal place, so -12.34 shows as "-12.3", but sorting uses the full value,
    // so two rows that look the same can still have an order.
    return column (
        id, title, shortTitle, tooltip, width, true, true, ResultColumn::CsvForm::number,
        [get] (R r) { return juce::String ((double) get (*r), 1); },
        [get] (R a, R b) { return get (*a) < get (*b); });
}

/** A text field shown as it is (quoted and formula-safe in CSV) and ordered naturally, ignoring case. */
template <typename Getter>
ResultColumn textColumn (int id, const juce::String& title, const juce::String& shortTitle, const juce::String& tooltip,
                         int width, bool visibleByDefault, bool sortable, Getter get)
{
    // Text columns pass the sortable flag through, so a text column can be shown and yet not be
    // sortable, as the notes are.
    auto c = column (
        id, title, shortTitle, tooltip, width, visibleByDefault, sortable, ResultColumn::CsvForm::userText,
        [get] (R r) { return get (*r); },
        [get] (R a, R b) { return naturallyLess (get (*a), get (*b)); });
    // orderText gives the same raw text that the comparator orders by.
    c.orderText = [get] (R r) { return get (*r); };
    return c;
}

/** The CoreAudio columns share the end of their descriptions. */
juce::String coreAudioTip (const char* what, bool input)
{
    // coreAudioTip ("Safety offset", true) gives "Safety offset reported by CoreAudio for the
    // input (in samples) - this is just one sub-component of the overall input latency".
    return juce::String (what) + " reported by CoreAudio for the " + (input ? "input" : "output")
         + " (in samples) - this is just one sub-component of the overall "
         + (input ? "input" : "output") + " latency";
}
} // namespace

juce::Array<ResultColumn> createResultColumnCatalogue()
{
    juce::Array<ResultColumn> c;

    // Sorted by milliseconds rather than by the shown text, so rows follow time order whatever the
    // date format.
    c.add (column (
        1, "Date/Time", "Date/Time", "Date/Time", 121, true, true, ResultColumn::CsvForm::text,
        [] (R r) { return r->dateTime.toString (true, true, true, true); },
        [] (R a, R b) { return a->dateTime.toMilliseconds() < b->dateTime.toMilliseconds(); }));
    c.add (textColumn (2, "Type", "Type", "Audio device type", 101, true, true,
                       [] (const RtlResult& r) { return r.deviceTypeName; }));
    c.add (textColumn (3, "Device", "Device", "Audio device name", 135, true, true,
                       [] (const RtlResult& r) { return r.deviceName; }));
    // Shown by name but ordered by measurementTypeSortKey, so the order need not be alphabetical.
    c.add (column (
        4, "Measurement Type", "Meas Type", "Type of measurement", 58, false, true, ResultColumn::CsvForm::text,
        [] (R r) { return measurementTypeName (r->measurementType); },
        [] (R a, R b) { return measurementTypeSortKey (a->measurementType) < measurementTypeSortKey (b->measurementType); }));
    c.add (textColumn (5, "Input Channel", "Inp Ch", "Active input channel", 35, false, true,
                       [] (const RtlResult& r) { return r.activeInput; }));
    // Compared as numbers, so 96000 sorts after both 48000 and 44100.
    c.add (column (
        6, "Sample Rate", "SR", "Sample rate (Hz)", 50, true, true, ResultColumn::CsvForm::number,
        [] (R r) { return juce::String (r->sampleRateHz); },
        [] (R a, R b) { return a->sampleRateHz < b->sampleRateHz; }));
    c.add (integerColumn (7, "Bit Depth", "Bits", "Bit depth", 20, false,
                          [] (const RtlResult& r) { return r.bitDepth; }));
    c.add (integerColumn (8, "Buffer Size", "Buffer", "Buffer size (in samples)", 50, true,
                          [] (const RtlResult& r) { return r.bufferSizeSamples; }));
    c.add (integerColumn (9, "Reported Input Latency", "Rep In Lat", "Reported input latency (in samples)", 53, false,
                          [] (const RtlResult& r) { return r.deviceInputLatencySamples; }));
    c.add (integerColumn (10, "Reported Output Latency", "Rep Out Lat", "Reported output latency (in samples)", 63, false,
                          [] (const RtlResult& r) { return r.deviceOutputLatencySamples; }));
    // Columns 29 and 30 spell out their tooltips because these add "excluding the buffer size",
    // which coreAudioTip does not say.
    c.add (integerColumn (29, "CoreAudio Input Device Latency", "OSX In Dev Lat",
                          "Device latency reported by CoreAudio for the input excluding the buffer size (in samples)"
                          " - this is just one sub-component of the overall input latency",
                          71, false,
                          [] (const RtlResult& r) { return r.coreAudioDeviceInputLatency; }));
    c.add (integerColumn (30, "CoreAudio Output Device Latency", "OSX Out Dev Lat",
                          "Device latency reported by CoreAudio for the output excluding the buffer size (in samples)"
                          " - this is just one sub-component of the overall output latency",
                          81, false,
                          [] (const RtlResult& r) { return r.coreAudioDeviceOutputLatency; }));
    // The paired input and output CoreAudio columns share coreAudioTip and differ only in the word
    // input or output.
    c.add (integerColumn (13, "CoreAudio Input Safety Offset", "OSX In Safety", coreAudioTip ("Safety offset", true), 81, false,
                          [] (const RtlResult& r) { return r.coreAudioInputSafetyOffset; }));
    c.add (integerColumn (14, "CoreAudio Output Safety Offset", "OSX Out Safety", coreAudioTip ("Safety offset", false), 81, false,
                          [] (const RtlResult& r) { return r.coreAudioOutputSafetyOffset; }));
    c.add (integerColumn (35, "CoreAudio Input Buffer Frame Size", "OSX In Buf", coreAudioTip ("Buffer frame size", true), 81, false,
                          [] (const RtlResult& r) { return r.coreAudioInputBufferFrameSize; }));
    c.add (integerColumn (36, "CoreAudio Output Buffer Frame Size", "OSX Out Buf", coreAudioTip ("Buffer frame size", false), 91, false,
                          [] (const RtlResult& r) { return r.coreAudioOutputBufferFrameSize; }));
    c.add (integerColumn (15, "CoreAudio Input Stream Latency", "OSX In StrmLat", coreAudioTip ("Stream latency", true), 81, false,
                          [] (const RtlResult& r) { return r.coreAudioInputStreamLatency; }));
    c.add (integerColumn (16, "CoreAudio Output Stream Latency", "OSX Out StrmLat", coreAudioTip ("Stream latency", false), 91, false,
                          [] (const RtlResult& r) { return r.coreAudioOutputStreamLatency; }));
    // The value is computed by reportedRoundTripSamples rather than read from a stored field.
    c.add (integerColumn (17, "Reported RTL", "Rep RTL", "Reported RTL (in samples)", 50, true,
                          [] (const RtlResult& r) { return r.reportedRoundTripSamples(); }));
    // An invalid measurement shows "N/A", hence numberOrText in CSV; the order still uses
    // latencySamples, so invalid rows fall among valid ones by whatever count they hold.
    c.add (column (
        18, "Measured RTL", "Meas RTL", "Measured RTL (in samples)", 57, true, true, ResultColumn::CsvForm::numberOrText,
        [] (R r) { return r->validMeasurement ? juce::String (r->latencySamples) : juce::String ("N/A"); },
        [] (R a, R b) { return a->latencySamples < b->latencySamples; }));
    // Ordered by samples divided by sample rate, so results at different rates compare in time:
    // 960 samples at 96000 Hz (10 ms) sorts before 512 at 44100 Hz (about 11.6 ms), although 960
    // is the larger count.
    c.add (column (
        19, "Measured RTL (ms)", "Meas RTL (ms)", "Measured RTL (in milliseconds)", 81, true, true, ResultColumn::CsvForm::numberOrText,
        [] (R r) { return r->validMeasurement ? juce::String (r->latencyMs(), 3) : juce::String ("N/A"); },
        [] (R a, R b) { return (double) a->latencySamples / a->sampleRateHz < (double) b->latencySamples / b->sampleRateHz; }));
    c.add (levelColumn (20, "Return Level", "Return", "Return level (dB)", 50, [] (const RtlResult& r) { return r.returnLevelDb; }));
    c.add (levelColumn (21, "Noise Floor", "Noise", "Noise floor (dB)", 50, [] (const RtlResult& r) { return r.noiseFloorDb; }));
    // The correlation factor goes through levelColumn, so it is shown with one decimal place like
    // the levels.
    c.add (levelColumn (22, "Correlation Factor", "Correlation",
                        "This factor indicates how well the returned signal matches the test signal at the measured RTL offset", 65,
                        [] (const RtlResult& r) { return r.correlationFactor; }));
    c.add (flagColumn (23, "Valid", "Valid", "Valid measurement", [] (const RtlResult& r) { return r.validMeasurement; }));
    // Ids 32 to 34 sit between 23 and 24 in the list, so the position in the catalogue, not the
    // id, gives the column order.
    c.add (flagColumn (32, "Device Restarted", "Device Restarted",
                       "Device restarted during measurement (perhaps due to a change in device settings)",
                       [] (const RtlResult& r) { return r.deviceRestarted; }));
    c.add (flagColumn (33, "Device Stopped", "Device Stopped",
                       "Device stopped during measurement (perhaps due to a change in device settings)",
                       [] (const RtlResult& r) { return r.deviceStopped; }));
    c.add (flagColumn (34, "Device Error", "Device Error", "Device error occurred during measurement",
                       [] (const RtlResult& r) { return r.deviceError; }));
    c.add (flagColumn (24, "Suspect Result", "Suspect", "Suspect result (too different from reported RTL)",
                       [] (const RtlResult& r) { return r.suspectResult; }));
    c.add (flagColumn (25, "Audio Glitch", "Glitch", "Buffer under/overrun detected",
                       [] (const RtlResult& r) { return r.xRunOccurred; }));
    c.add (integerColumn (26, "Num Inputs", "Num Ins", "Number of active inputs", 46, false,
                          [] (const RtlResult& r) { return r.numInputs; }));
    c.add (integerColumn (27, "Num Outputs", "Num Outs", "Number of active outputs", 56, false,
                          [] (const RtlResult& r) { return r.numOutputs; }));
    // The count comes from numActiveChannels() rather than a stored field.
    c.add (integerColumn (28, "Num I/O", "Num I/O", "Number of active inputs & outputs", 46, false,
                          [] (const RtlResult& r) { return r.numActiveChannels(); }));

    // The notes are visible but not sortable; with the setter below, they are the only column in
    // this catalogue whose text can be written back to the result.
    auto notes = textColumn (31, "Notes", "Notes", "User notes/comments (double-click to edit)", 200, true, false,
                             [] (const RtlResult& r) { return r.notes; });
    notes.setter = [] (RtlResult* r, const juce::String& text) { r->notes = text; };
    c.add (notes);

    // Added last, after the notes, with the highest id, 37.
    c.add (flagColumn (37, "Extended Mode", "Ext", "Extended mode measurement", [] (const RtlResult& r) { return r.extendedMode; }));
    // The array is returned by value, and each call builds a fresh set of columns.
    return c;
}
