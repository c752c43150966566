#pragma once

#include "results/files/MeasurementsResultsFile.h"
#include "results/table/LogTableData.h"

#include <functional>
#include <memory>
#include <vector>

/** The home of every result: the log table's data with its archive, and the measurements
    results file. Adding a result adds it to both in one call. Failures to write either file go
    to one handler, the first of each run of failures of a file: a file that keeps failing is
    told once, and told again when it fails after it was written in between. Failures from
    before a handler was set are handed to it when it is set, so nothing that happened at start
    is lost. Message thread. */
class ResultsLog
{
public:
    /** Reads the archive into the table and opens the results file with its start banner and
        CSV header line, in the application's folder. */
    ResultsLog();

    /** The same with an archive and a results file of the caller's choice. */
    ResultsLog (const juce::File& archive, const juce::File& resultsFile);

    ~ResultsLog();

    /** Adds the result to the table (at its place in the sort order, stored in the journal beside
        the archive) and its CSV line to the results file, then tells the listeners. */
    void addResult (const RtlResult& result);

    /** Told on the message thread after each result has been added. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void resultAdded (const RtlResult& result) = 0;
    };

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    LogTableData& getTableData() noexcept { return tableData; }
    MeasurementsResultsFile& getResultsFile() noexcept { return *resultsFile; }

    using WriteFailureHandler = std::function<void (const juce::File& file, const juce::String& reason)>;

    /** Told of the first failure of each run of failures to write the archive or the results file. */
    void setWriteFailureHandler (WriteFailureHandler handler);

private:
    void writeFailed (const juce::File& file, const juce::String& reason);
    void written (const juce::File& file);
    void openResultsFile();

    const juce::Array<ResultColumn> columns = createResultColumnCatalogue();
    LogTableData tableData;
    std::unique_ptr<MeasurementsResultsFile> resultsFile;
    juce::ListenerList<Listener> listeners;
    WriteFailureHandler onWriteFailed;
    std::vector<std::pair<juce::File, juce::String>> unreportedFailures;

    /** The files whose last write failed: their next failures are not told again. */
    juce::Array<juce::File> failingFiles;

    JUCE_DECLARE_NON_COPYABLE (ResultsLog)
};
