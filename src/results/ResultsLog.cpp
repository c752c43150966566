/*
 * Ties the log table and the measurements results file together and sends both files' write
 * failures to one handler. A failing file is reported once, until a later success for that file
 * clears its mark. Failures that happen before a handler exists are queued and handed over when
 * one is set. The table reports its own saves through callbacks installed when the log is opened;
 * the results file reports through the results of its writes.
 */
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
    // The callbacks capture this; clearing them keeps any later call from the table from reaching
    // this object.
    tableData.onSaveFailed = nullptr;
    tableData.onSaveRecovered = nullptr;
}

void ResultsLog::openResultsFile()
{
    // Saves happen from the table's own actions too (sorting, notes, deletes); every failure comes here.
    tableData.onSaveFailed = [this] (const juce::File& file, const juce::String& reason) { writeFailed (file, reason); };
    tableData.onSaveRecovered = [this] (const juce::File& file) { written (file); };

    // Reports a save error the table recorded before these callbacks were installed.
    if (tableData.getLastSaveError().isNotEmpty())
        writeFailed (tableData.getArchiveFile(), tableData.getLastSaveError());

    if (resultsFile->getTrimResult().failed())
        writeFailed (resultsFile->getFile(), resultsFile->getTrimResult().getErrorMessage());

    auto start = resultsFile->getStartResult();

    // The header line is written only after a good start, so a failed start is reported as it is,
    // not hidden by a second error.
    if (start.wasOk())
        start = resultsFile->appendLine (CsvText::header (columns));

    // Success is reported only when trimming also succeeded, since written would otherwise clear
    // the trim failure reported just above.
    if (start.failed())
        writeFailed (resultsFile->getFile(), start.getErrorMessage());
    else if (resultsFile->getTrimResult().wasOk())
        written (resultsFile->getFile());
}

void ResultsLog::addResult (const RtlResult& result)
{
    tableData.addResult (result);

    const auto line = resultsFile->appendLine (CsvText::line (columns, result));

    if (line.failed())
        writeFailed (resultsFile->getFile(), line.getErrorMessage());
    else
        written (resultsFile->getFile());

    // Listeners hear of the result even when the results file could not be written.
    listeners.call ([&] (Listener& l) { l.resultAdded (result); });
}

void ResultsLog::setWriteFailureHandler (WriteFailureHandler handler)
{
    onWriteFailed = std::move (handler);

    if (onWriteFailed == nullptr)
        return;

    // The queue is moved out and cleared, so it is surely empty before the handler runs; setting a
    // null handler later makes failures queue again.
    auto earlier = std::move (unreportedFailures);
    unreportedFailures.clear();

    for (auto& [file, reason] : earlier)
        onWriteFailed (file, reason);
}

void ResultsLog::writeFailed (const juce::File& file, const juce::String& reason)
{
    // A file already marked as failing is not reported again until written clears its mark.
    if (failingFiles.contains (file))
        return;

    failingFiles.add (file);

    // The archive logs its own failures; the results file's are logged here, once per run too.
    if (file != tableData.getArchiveFile())
        juce::Logger::writeToLog ("Results file could not be written: \"" + file.getFullPathName() + "\" (" + reason + ")");

    if (onWriteFailed != nullptr)
        onWriteFailed (file, reason);
    else
        unreportedFailures.emplace_back (file, reason);
}

void ResultsLog::written (const juce::File& file)
{
    if (! failingFiles.contains (file))
        return;

    failingFiles.removeFirstMatchingValue (file);

    if (file != tableData.getArchiveFile())
        juce::Logger::writeToLog ("Results file written again: \"" + file.getFullPathName() + "\"");
}
