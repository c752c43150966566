#pragma once

#include "results/files/MeasurementsResultsFile.h"

/** The measurements results file, which grows by one CSV line per measurement across runs,
    and the CSV export files written beside it. */
class ResultFilePaths
{
public:
    /** "Quorvane measurements log.txt" in the application's folder of the user's data folder. */
    static juce::File getResultsFile();

    /** The folder that holds the results file, the archive, the debug log and the exports. */
    static juce::File getFolder();

    /** Opens the results file for appending: trims a file above 10 MiB to its last 10 MiB
        starting at a line break, then appends the start banner. */
    static std::unique_ptr<MeasurementsResultsFile> openResultsFile();
    static std::unique_ptr<MeasurementsResultsFile> openResultsFile (const juce::File& file);

    /** "Quorvane Results %Y%m%d_%H%M.csv" for that local time, beside the results file. */
    static juce::File getExportFile (juce::Time time);

    /** Writes the CSV text with CR LF line ends to a new export file for that time, checked and
        synced (see AtomicFileWriter): the dated name, or, when an export of that minute is there
        already, the same name followed by " (2)", " (3)", ...; no export replaces another. On
        success `written` is the file; on failure it is the name tried, and nothing was changed. */
    static juce::Result writeExportFile (juce::Time time, const juce::String& csvText, juce::File& written);

    /** Replaces the file by an empty one (through a link where there is one, keeping its mode). */
    static bool emptyFile (const juce::File& file);

    static constexpr juce::int64 maxInitialResultsFileSize = 10 * 1024 * 1024;
};
