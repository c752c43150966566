#pragma once

#include "results/files/MeasurementsResultsFile.h"
#include "results/table/LogTableData.h"

#include <functional>
#include <memory>
#include <vector>

/** The home of every result: the log table's data with its archive, and the measurements
    results file. Adding a result adds it to both in one call. Every failure to write either
    file goes to one handler; failures from before a handler was set are handed to it when it
    is set, so nothing that happened at start is lost. Message thread. */
class ResultsLog
{
public:
    /** Reads the archive into the table and opens the results file with its start banner and
        CSV header line, in the application's folder. */
    ResultsLog();

    /** The same with an archive and a results file of the caller's choice. */
    ResultsLog (const juce::File& archive, const juce::File& resultsFile);

    ~ResultsLog();

    /** Adds the result to the table (sorted, archive rewritten) and its CSV line to the results file. */
    void addResult (const RtlResult& result);

    LogTableData& getTableData() noexcept { return tableData; }
    MeasurementsResultsFile& getResultsFile() noexcept { return *resultsFile; }

    using WriteFailureHandler = std::function<void (const juce::File& file, const juce::String& reason)>;

    /** Told of every failure to write the archive or the results file. */
    void setWriteFailureHandler (WriteFailureHandler handler);

private:
    void writeFailed (const juce::File& file, const juce::String& reason);
    void openResultsFile();

    LogTableData tableData;
    std::unique_ptr<MeasurementsResultsFile> resultsFile;
    WriteFailureHandler onWriteFailed;
    std::vector<std::pair<juce::File, juce::String>> unreportedFailures;

    JUCE_DECLARE_NON_COPYABLE (ResultsLog)
};
