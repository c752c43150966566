#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "gui/log/TableComponent.h"
#include "results/ResultsLog.h"
#include "results/files/DesktopOpener.h"

/** The "Log" page: the log table of every measurement, and below it the actions on the table,
    the measurements results file, the application's debug log and the folder holding them.
    Results reach the table without the page: it listens to the results and shows each new one. */
class LogTab : public juce::Component,
               private ResultsLog::Listener,
               private DesktopOpener::Listener
{
public:
    /** The page shows and acts on the results it is given and opens files with the opener it is
        given; it tells the user when one of their files cannot be written or opened. */
    LogTab (ResultsLog& results, DesktopOpener& opener);
    ~LogTab() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Ctrl+Z brings back what the last delete or clear removed, wherever the focus is on the page. */
    bool keyPressed (const juce::KeyPress& key) override;

    /** Brings back the rows of the last delete or clear, selected as they were, and saves the
        archive. Returns false when there was nothing to undo. */
    bool undo();

    //==============================================================================
    /** The table as CSV text onto the system clipboard. */
    void copyTableToClipboard();

    /** The table as a CSV file beside the results file, then opened in its default application. */
    void exportTable();

    /** The results file the page was given, the folder holding it, the debug log. */
    void openResultsFile();
    void openLogFolder();
    void openDebugLog();

    /** Each asks for confirmation first and acts only on "OK". */
    void clearResultsFile();
    void clearTable();
    void clearDebugLog();

    /** The debug log of the running application (the file logger in place), or an invalid file
        when it has none. */
    static juce::File getDebugLogFile();

    /** A file could not be written: tells the user, naming the file and the reason. The results
        hand over the first failure of each run of failures of a file only (the debug log has the
        details of every run). */
    void reportWriteFailure (const juce::File& file, const juce::String& reason);

    /** Shows a write failure; by default an asynchronous warning box with one "OK" button.
        Tests replace it to see what the user would see. */
    std::function<void (const juce::String& title, const juce::String& message)> showWriteFailure;

    /** Shows any other message of the page (a file that could not be opened or exported, where
        an export went); by default an asynchronous box with one "OK" button. Tests replace it. */
    std::function<void (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message)> showMessage;

    LogTableData& getTableData() noexcept { return tableData; }
    TableComponent& getTableComponent() noexcept { return *table; }

private:
    void resultAdded (const RtlResult& result) override;
    void openFailed (const juce::File& fileOrFolder, const juce::String& what) override;
    void confirm (const juce::String& title, const juce::String& message, std::function<void()> action);
    void updateUndoButton();

    ResultsLog& results;
    DesktopOpener& opener;
    LogTableData& tableData;
    std::unique_ptr<TableComponent> table;
    std::unique_ptr<juce::GroupComponent> logTableGroup, logFolderGroup, applicationLogGroup, resultsFileGroup;
    std::unique_ptr<juce::TextButton> copyButton, exportButton, openResultsButton, openFolderButton, clearResultsButton,
        clearTableButton, openDebugLogButton, clearDebugLogButton, defaultsButton;
    std::unique_ptr<juce::TextButton> undoButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LogTab)
};
