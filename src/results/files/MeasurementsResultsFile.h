#pragma once

#include <juce_core/juce_core.h>

/** The measurements results file: a start banner per run, then one CSV line per measurement.

    Written like the framework's file logger (same banner, same trimming of a large file at
    start) but every line goes to the file whole or not at all: a write that fails part-way (a
    full disk) is cut back to where it began, so the file never ends in a cut record that the
    next line would be glued onto; a trim that cannot be done whole leaves the file as it was
    (see LogFileTrimmer). Failures are returned, for the caller to tell the user.
*/
class MeasurementsResultsFile
{
public:
    /** Trims a file above maxInitialSize to its last maxInitialSize bytes starting at a line
        break, then appends the start banner with that welcome text. */
    MeasurementsResultsFile (const juce::File& file, const juce::String& welcome, juce::int64 maxInitialSize);

    const juce::File& getFile() const noexcept { return file; }

    /** How writing the banner went. */
    const juce::Result& getStartResult() const noexcept { return startResult; }

    /** How trimming a large file at start went (ok when it needed none). */
    const juce::Result& getTrimResult() const noexcept { return trimResult; }

    /** Appends the text and CR LF in one piece; on failure the file is left as it was. */
    juce::Result appendLine (const juce::String& text);

private:
    juce::File file;
    juce::Result startResult { juce::Result::ok() };
    juce::Result trimResult { juce::Result::ok() };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeasurementsResultsFile)
};
