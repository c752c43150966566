#include "results/ResultsLog.h"

#include "results/csv/CsvText.h"
#include "results/files/ResultFilePaths.h"

ResultsLog::ResultsLog() : resultsFile (ResultFilePaths::openResultsFile())
{
    openResultsFile();
}

ResultsLog::ResultsLog (const juce::File& archive, const juce::File& results)
    : tableData (archive), resultsFile (ResultFilePaths::openResultsFile (results))
{
    openResultsFile();
}

ResultsLog::~ResultsLog()
{
    tableData.onSaveFailed = nullptr;
}

void ResultsLog::openResultsFile()
{
    // Saves happen from the table's own actions too (sorting, notes, deletes); every failure comes here.
    tableData.onSaveFailed = [this] (const juce::File& file, const juce::String& reason) { writeFailed (file, reason); };

    if (tableData.getLastSaveError().isNotEmpty())
        writeFailed (tableData.getArchiveFile(), tableData.getLastSaveError());

    auto written = resultsFile->getStartResult();

    if (written.wasOk())
        written = resultsFile->appendLine (CsvText::header (columns));

    if (written.failed())
        writeFailed (resultsFile->getFile(), written.getErrorMessage());
}

void ResultsLog::addResult (const RtlResult& result)
{
    tableData.addResult (result);

    const auto written = resultsFile->appendLine (CsvText::line (columns, result));

    if (written.failed())
        writeFailed (resultsFile->getFile(), written.getErrorMessage());

    listeners.call ([&] (Listener& l) { l.resultAdded (result); });
}

void ResultsLog::setWriteFailureHandler (WriteFailureHandler handler)
{
    onWriteFailed = std::move (handler);

    if (onWriteFailed == nullptr)
        return;

    auto earlier = std::move (unreportedFailures);
    unreportedFailures.clear();

    for (auto& [file, reason] : earlier)
        onWriteFailed (file, reason);
}

void ResultsLog::writeFailed (const juce::File& file, const juce::String& reason)
{
    // The archive logs its own failures; the results file's are logged here.
    if (file != tableData.getArchiveFile())
        juce::Logger::writeToLog ("Results file could not be written: \"" + file.getFullPathName() + "\" (" + reason + ")");

    if (onWriteFailed != nullptr)
        onWriteFailed (file, reason);
    else
        unreportedFailures.emplace_back (file, reason);
}
