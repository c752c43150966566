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

    /** Writes the CSV text over the file with CR LF line ends, all or nothing. */
    static bool writeExportFile (const juce::File& file, const juce::String& csvText);

    /** Replaces the file by an empty one. */
    static bool emptyFile (const juce::File& file);

    static constexpr juce::int64 maxInitialResultsFileSize = 10 * 1024 * 1024;
};
