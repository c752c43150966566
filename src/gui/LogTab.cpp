/*
 * The Log page has three parts. A table shows results from a data object that saves itself to an
 * archive file. A results file gets a CSV header at start-up and one CSV row per result. Buttons
 * copy, export, open or clear these files and the application's debug log. Write failures from
 * both the archive and the results file end in reportWriteFailure, which shows at most one alert
 * per file. Files and folders are opened by xdg-open child processes that are kept while they run.
 * Each clearing action first asks through an asynchronous OK/Cancel box.
 */
#include "gui/LogTab.h"

#include "app/QuorvaneApplication.h"
#include "results/ResultFiles.h"

namespace
{
// The group only draws a frame and a caption. It ignores clicks, so buttons placed inside its
// bounds still get them. The returned pointer owns the group, and the parent only refers to it.
std::unique_ptr<juce::GroupComponent> makeGroup (juce::Component& parent, const juce::String& name, const juce::String& title)
{
    auto group = std::make_unique<juce::GroupComponent> (name, TRANS (title));
    group->setColour (juce::GroupComponent::outlineColourId, juce::Colour (0xff606060));
    group->setColour (juce::GroupComponent::textColourId, juce::Colour (0xffe0e0e0));
    group->setInterceptsMouseClicks (false, false);
    parent.addAndMakeVisible (*group);
    return group;
}

// Tooltip and text both go through TRANS, and the click action is moved into onClick.
std::unique_ptr<juce::TextButton> makeButton (juce::Component& parent, const juce::String& text, const juce::String& tooltip,
                                              std::function<void()> action)
{
    auto button = std::make_unique<juce::TextButton>();
    parent.addAndMakeVisible (*button);
    button->setTooltip (TRANS (tooltip));
    button->setButtonText (TRANS (text));
    button->onClick = std::move (action);
    return button;
}
} // namespace

LogTab::LogTab()
{
    table = std::make_unique<TableComponent> (tableData);
    addAndMakeVisible (*table);
    table->setName ("new component");

    logTableGroup = makeGroup (*this, "logTableGroup", "Log Table");
    logFolderGroup = makeGroup (*this, "logFolderGroup", "Folder");
    applicationLogGroup = makeGroup (*this, "applicationLogGroup", "Application Log");
    resultsFileGroup = makeGroup (*this, "resultsFileGroup", "Results File");

    copyButton = makeButton (*this, "Copy", "Copy contents of table to clipboard in CSV format", [this] { copyTableToClipboard(); });
    exportButton = makeButton (*this, "Export", "Export contents of table to a CSV file and open in default app", [this] { exportTable(); });
    openResultsButton = makeButton (*this, "Open", "Open measurements results file in external text editor", [this] { openResultsFile(); });
    openFolderButton = makeButton (*this, "Open", "Open folder containing the log file", [this] { openLogFolder(); });
    clearResultsButton = makeButton (*this, "Clear", "Empty the measurement results file ", [this] { clearResultsFile(); });
    clearTableButton = makeButton (*this, "Clear", "Clear contents of table", [this] { clearTable(); });
    openDebugLogButton = makeButton (*this, "Open", "Open application debug log in external text editor", [this] { openDebugLog(); });
    clearDebugLogButton = makeButton (*this, "Clear", "Empty the application debug log", [this] { clearDebugLog(); });
    defaultsButton = makeButton (*this, "Defaults", "Reset table layout to default", [this] { table->resetLayout(); });

    setSize (800, 600);

    // This is a replaceable callback, and reportWriteFailure skips the alert when it is null.
    showWriteFailure = [] (const juce::String& title, const juce::String& message)
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message, TRANS ("OK"));
    };

    // Saves happen from the table's own callbacks too; every failure comes here.
    tableData.onSaveFailed = [this] (const juce::File& file, const juce::String& reason) { reportWriteFailure (file, reason); };

    // A save that failed before onSaveFailed was set would otherwise go unreported, so its last
    // error is reported once here.
    if (tableData.getLastSaveError().isNotEmpty())
        reportWriteFailure (tableData.getArchiveFile(), tableData.getLastSaveError());

    resultsFile = ResultFiles::openResultsFile();
    auto written = resultsFile->getStartResult();

    // The header is appended only if opening succeeded. Either step's error then ends up in
    // written, and it is reported against the results file.
    if (written.wasOk())
        written = resultsFile->appendLine (tableData.getCsvHeader());

    if (written.failed())
        reportWriteFailure (resultsFile->getFile(), written.getErrorMessage());
}

LogTab::~LogTab()
{
    // Children go first, in declaration order, then the logger and the data.
    table.reset();
    logTableGroup.reset();
    logFolderGroup.reset();
    applicationLogGroup.reset();
    resultsFileGroup.reset();
    copyButton.reset();
    exportButton.reset();
    openResultsButton.reset();
    openFolderButton.reset();
    clearResultsButton.reset();
    clearTableButton.reset();
    openDebugLogButton.reset();
    clearDebugLogButton.reset();
    defaultsButton.reset();
    // Cleared before the results file goes. tableData is a member that outlives this body, and a
    // save failure from it must no longer call back into this object.
    tableData.onSaveFailed = nullptr;
    resultsFile.reset();
}

void LogTab::addResult (const RtlResult& result)
{
    tableData.addResult (result);
    table->refreshRows();

    // With no results-file object the row is still kept in the table; only the file line is
    // skipped.
    if (resultsFile != nullptr)
    {
        const auto written = resultsFile->appendLine (tableData.getCsvRow (result));

        if (written.failed())
            reportWriteFailure (resultsFile->getFile(), written.getErrorMessage());
    }
}

void LogTab::reportWriteFailure (const juce::File& file, const juce::String& reason)
{
    // Files are compared by path, and only the table data's archive file counts as the archive.
    const auto isArchive = file == tableData.getArchiveFile();

    // The archive logs its own failures; the results file's are logged here.
    if (! isArchive)
        juce::Logger::writeToLog ("Results file could not be written: \"" + file.getFullPathName() + "\" (" + reason + ")");

    // filesReported limits alerts to one per file for the run. A results file that fails on ten
    // results gives ten log lines but only one alert.
    if (filesReported.contains (file))
        return;

    filesReported.add (file);

    // The archive message says the table keeps retrying. The results-file message says the row is
    // still in the table.
    const auto message = isArchive
        ? TRANS ("The log table could not be saved to") + "\n" + file.getFullPathName() + "\n\n" + TRANS ("Reason:") + " " + reason
              + "\n\n" + TRANS ("The table keeps every result while the application runs, and every change tries to save it again.")
        : TRANS ("A line could not be written to the measurements results file") + "\n" + file.getFullPathName() + "\n\n"
              + TRANS ("Reason:") + " " + reason + "\n\n" + TRANS ("The result is still in the log table.");

    if (showWriteFailure != nullptr)
        showWriteFailure (TRANS ("File not saved"), message);
}

void LogTab::paint (juce::Graphics&)
{
}

// The layout uses fixed pixels. The table fills the page except for a 93-pixel strip at the
// bottom. Three groups are pinned to the left edge and the log table group to the right edge. At
// 800 x 600 the table is 782 x 507, the groups start at y 524, their buttons at y 548, and the log
// table group at x 480.
void LogTab::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    table->setBounds (8, 8, w - 18, h - 93);

    resultsFileGroup->setBounds (8, h - 76, 168, 64);
    openResultsButton->setBounds (24, h - 52, 64, 24);
    clearResultsButton->setBounds (96, h - 52, 64, 24);

    applicationLogGroup->setBounds (192, h - 76, 168, 64);
    openDebugLogButton->setBounds (208, h - 52, 64, 24);
    clearDebugLogButton->setBounds (280, h - 52, 64, 24);

    logFolderGroup->setBounds (376, h - 76, 96, 64);
    openFolderButton->setBounds (392, h - 52, 64, 24);

    logTableGroup->setBounds (w - 320, h - 76, 312, 64);
    defaultsButton->setBounds (w - 304, h - 52, 64, 24);
    clearTableButton->setBounds (w - 232, h - 52, 64, 24);
    copyButton->setBounds (w - 160, h - 52, 64, 24);
    exportButton->setBounds (w - 88, h - 52, 64, 24);
}

//==============================================================================
void LogTab::copyTableToClipboard()
{
    juce::SystemClipboard::copyTextToClipboard (tableData.getCsvText());
}

void LogTab::exportTable()
{
    // The file name comes from the current time. The file is opened only if it exists after the
    // write.
    const auto file = ResultFiles::getExportFile (juce::Time::getCurrentTime());
    ResultFiles::writeExportFile (file, tableData.getCsvText());

    if (file.existsAsFile())
        openWithDesktop (file);
}

void LogTab::openResultsFile()
{
    openWithDesktop (ResultFiles::getResultsFile());
}

void LogTab::openLogFolder()
{
    // The "log folder" is the directory that holds the results file.
    openWithDesktop (ResultFiles::getResultsFile().getParentDirectory());
}

void LogTab::openDebugLog()
{
    openWithDesktop (getDebugLogFile());
}

// The file is found through the running application object. An empty File comes back when the
// application is not of that type or has no logger; callers treat that as nothing to open or
// clear.
juce::File LogTab::getDebugLogFile()
{
    if (auto* app = dynamic_cast<QuorvaneApplication*> (juce::JUCEApplicationBase::getInstance()))
        if (app->logger != nullptr)
            return app->logger->getLogFile();

    return {};
}

// Returns false for the empty File, for a path that does not exist, or when xdg-open cannot be
// started. True only means the launcher started.
bool LogTab::openWithDesktop (const juce::File& fileOrFolder)
{
    if (fileOrFolder == juce::File() || ! fileOrFolder.exists())
        return false;

    // Launchers that have exited are dropped, so the list holds only running ones plus the new
    // one.
    openers.erase (std::remove_if (openers.begin(), openers.end(), [] (auto& p) { return ! p->isRunning(); }), openers.end());

    auto opener = std::make_unique<juce::ChildProcess>();

    // The stream flags are 0, so the launcher's output is not piped back.
    if (! opener->start (juce::StringArray { "xdg-open", fileOrFolder.getFullPathName() }, 0))
        return false;

    openers.push_back (std::move (opener));
    return true;
}

//==============================================================================
void LogTab::confirm (const juce::String& title, const juce::String& message, std::function<void()> action)
{
    // The box is asynchronous, so the tab may be deleted before the user answers; SafePointer
    // turns that into a null check. Choice 1 is OK, and any other answer runs nothing.
    juce::Component::SafePointer<LogTab> safeThis (this);

    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, TRANS (title), TRANS (message),
                                        TRANS ("OK"), TRANS ("Cancel"), nullptr,
                                        juce::ModalCallbackFunction::create ([safeThis, action] (int choice)
                                        {
                                            if (choice == 1 && safeThis != nullptr)
                                                action();
                                        }));
}

void LogTab::clearResultsFile()
{
    // Only the file is emptied; the rows in the table stay.
    confirm ("Do you really want to clear the measurement results file?",
             "This will remove your entire history of measurements from the log. This does not affect the table above.",
             [] { ResultFiles::emptyFile (ResultFiles::getResultsFile()); });
}

void LogTab::clearTable()
{
    confirm ("Do you really want to clear the log table?",
             "This will remove your entire history of measurements from the log table. This does not affect the results file.",
             [this]
             {
                 // The data is cleared first, then the table view re-reads it.
                 tableData.clearResults();
                 table->refreshRows();
             });
}

void LogTab::clearDebugLog()
{
    confirm ("Do you really want to clear the application debug log file?",
             "This will remove your entire history of debug information",
             []
             {
                 // The file is looked up again when the user confirms, and nothing is emptied when
                 // there is no logger.
                 const auto file = getDebugLogFile();

                 if (file != juce::File())
                     ResultFiles::emptyFile (file);
             });
}
