/*
 * Builds the log page: the results table, plus button groups for the table, the results file, the
 * application debug log and the log folder along the bottom edge. Destructive actions go through
 * an asynchronous OK/Cancel box, and files and folders are opened through the desktop opener. The
 * page listens to the results log for new results and write failures, and to the opener, and must
 * remove those registrations in its destructor. Messages go through the replaceable showMessage
 * and showWriteFailure functions, which every caller checks for null.
 */
#include "gui/log/LogTab.h"

#include "results/files/ResultFilePaths.h"

#include <unistd.h>

namespace
{
// The group only draws a titled frame, so it ignores mouse clicks and lets them reach whatever
// lies under it.
std::unique_ptr<juce::GroupComponent> makeGroup (juce::Component& parent, const juce::String& name, const juce::String& title)
{
    auto group = std::make_unique<juce::GroupComponent> (name, TRANS (title));
    group->setColour (juce::GroupComponent::outlineColourId, juce::Colour (0xff606060));
    group->setColour (juce::GroupComponent::textColourId, juce::Colour (0xffe0e0e0));
    group->setInterceptsMouseClicks (false, false);
    parent.addAndMakeVisible (*group);
    return group;
}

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

LogTab::LogTab (ResultsLog& resultsToShow, DesktopOpener& openerToUse)
    : results (resultsToShow), opener (openerToUse), tableData (resultsToShow.getTableData())
{
    // Made first, because the row-change callback and updateUndoButton below use the table and its
    // data.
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
    undoButton = makeButton (*this, "Undo", "Bring back the rows deleted or cleared last (Ctrl+Z)", [this] { undo(); });

    // Each row change the table reports updates the Undo button; the direct call gives the button
    // its state before any change happens.
    table->onRowsChanged = [this] { updateUndoButton(); };
    updateUndoButton();

    setSize (800, 600);

    // The default display is an asynchronous alert; it sits in a member, so it can be replaced or
    // emptied.
    showMessage = [] (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message) {
        juce::AlertWindow::showMessageBoxAsync (icon, title, message, TRANS ("OK"));
    };

    // Write failures reach the user through showMessage with a warning icon, so emptying
    // showMessage silences them as well.
    showWriteFailure = [this] (const juce::String& title, const juce::String& message) {
        if (showMessage != nullptr)
            showMessage (juce::MessageBoxIconType::WarningIcon, title, message);
    };

    // Every failure to write the archive or the results file, those of the start included.
    results.setWriteFailureHandler ([this] (const juce::File& file, const juce::String& reason) { reportWriteFailure (file, reason); });
    results.addListener (this);
    opener.addListener (this);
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
    undoButton.reset();
    // The listener registrations and the failure handler are removed so that the results and the
    // opener stop calling into this page once it is gone.
    opener.removeListener (this);
    results.removeListener (this);
    results.setWriteFailureHandler (nullptr);
}

void LogTab::resultAdded (const RtlResult&)
{
    // The result itself is not read here: the table reloads its rows from the table data it was
    // built with.
    table->refreshRows();
}

void LogTab::reportWriteFailure (const juce::File& file, const juce::String& reason)
{
    // The results say each run of failures of a file once (again after it was written in
    // between): every one they hand over is shown.
    const auto isArchive = file == tableData.getArchiveFile();

    // Only the archive is the table's own store, so only its message says the table still holds
    // every result; any other file is reported as the results file.
    const auto message = isArchive
                           ? TRANS ("The log table could not be saved to") + "\n" + file.getFullPathName() + "\n\n" + TRANS ("Reason:") + " " + reason
                                 + "\n\n" + TRANS ("The table keeps every result while the application runs, and every change tries to save it again.")
                           : TRANS ("The measurements results file could not be written") + "\n" + file.getFullPathName() + "\n\n"
                                 + TRANS ("Reason:") + " " + reason + "\n\n" + TRANS ("Every result is still in the log table.");

    if (showWriteFailure != nullptr)
        showWriteFailure (TRANS ("File not saved"), message);
}

void LogTab::paint (juce::Graphics&)
{
}

void LogTab::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    // The table fills the page except an 85-pixel strip at the bottom and the margins: with a
    // height of 600 it is 507 high, from y 8 to 515, ending just above the groups at y 524.
    table->setBounds (8, 8, w - 18, h - 93);

    // Each group is 64 high and starts 76 above the bottom. Each button sits 16 in from its
    // group's left edge and 24 below its top, and neighbouring buttons are 72 apart.
    resultsFileGroup->setBounds (8, h - 76, 168, 64);
    openResultsButton->setBounds (24, h - 52, 64, 24);
    clearResultsButton->setBounds (96, h - 52, 64, 24);

    applicationLogGroup->setBounds (192, h - 76, 168, 64);
    openDebugLogButton->setBounds (208, h - 52, 64, 24);
    clearDebugLogButton->setBounds (280, h - 52, 64, 24);

    logFolderGroup->setBounds (376, h - 76, 96, 64);
    openFolderButton->setBounds (392, h - 52, 64, 24);

    // The table's group is anchored to the right edge. With a width of 800 it spans x 480 to 792,
    // and its four buttons start at 496, 568, 640 and 712.
    logTableGroup->setBounds (w - 320, h - 76, 312, 64);
    defaultsButton->setBounds (w - 304, h - 52, 64, 24);
    clearTableButton->setBounds (w - 232, h - 52, 64, 24);
    copyButton->setBounds (w - 160, h - 52, 64, 24);
    exportButton->setBounds (w - 88, h - 52, 64, 24);

    // On the top edge of the table's group, above Export: it belongs to the table's actions
    // and leaves every other control where it was.
    undoButton->setBounds (w - 80, h - 82, 48, 18);
}

bool LogTab::keyPressed (const juce::KeyPress& key)
{
    // The command modifier is Ctrl on Windows and Linux and Cmd on macOS; returning false for any
    // other key leaves it for the parent components.
    if (key == juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0))
    {
        undo();
        return true;
    }

    return false;
}

// Returns whether the table undid anything. The button is refreshed either way, because an undo
// can leave nothing more to undo.
bool LogTab::undo()
{
    const auto undone = table->undo();
    updateUndoButton();
    return undone;
}

void LogTab::updateUndoButton()
{
    if (undoButton != nullptr)
        undoButton->setEnabled (tableData.canUndo());
}

//==============================================================================
void LogTab::copyTableToClipboard()
{
    juce::SystemClipboard::copyTextToClipboard (tableData.getCsvText());
}

void LogTab::exportTable()
{
    // A new file each time, checked and synced; nothing is opened unless it was written whole.
    juce::File file;
    // file is an out-parameter; the log line and both messages show its path, whichever way the
    // write went.
    const auto written = ResultFilePaths::writeExportFile (juce::Time::getCurrentTime(), tableData.getCsvText(), file);

    if (written.failed())
    {
        juce::Logger::writeToLog ("Log table could not be exported to \"" + file.getFullPathName() + "\": " + written.getErrorMessage());

        if (showWriteFailure != nullptr)
            showWriteFailure (TRANS ("Table not exported"),
                              TRANS ("The table could not be exported to") + "\n" + file.getFullPathName() + "\n\n" + TRANS ("Reason:") + " "
                                  + written.getErrorMessage() + "\n\n" + TRANS ("Nothing else in the folder was changed."));
        return;
    }

    if (showMessage != nullptr)
        showMessage (juce::MessageBoxIconType::InfoIcon, TRANS ("Table exported"),
                     TRANS ("The table was exported to") + "\n" + file.getFullPathName());

    opener.open (file);
}

void LogTab::openResultsFile()
{
    opener.open (results.getResultsFile().getFile());
}

void LogTab::openLogFolder()
{
    opener.open (results.getResultsFile().getFile().getParentDirectory());
}

void LogTab::openDebugLog()
{
    opener.open (getDebugLogFile());
}

juce::File LogTab::getDebugLogFile()
{
    // The debug log file is known only when the current logger is a FileLogger. Any other logger,
    // or none, gives a default File, which clearDebugLog skips.
    if (auto* fileLogger = dynamic_cast<juce::FileLogger*> (juce::Logger::getCurrentLogger()))
        return fileLogger->getLogFile();

    return {};
}

void LogTab::openFailed (const juce::File& fileOrFolder, const juce::String& what)
{
    // isDirectory asks the file system, so a folder that no longer exists is described as a file.
    const auto isFolder = fileOrFolder.isDirectory();

    if (showMessage != nullptr)
        showMessage (juce::MessageBoxIconType::WarningIcon,
                     isFolder ? TRANS ("Folder not opened") : TRANS ("File not opened"),
                     what + "\n\n" + (isFolder ? TRANS ("The folder is here:") : TRANS ("The file is here:")) + "\n"
                         + fileOrFolder.getFullPathName());
}

//==============================================================================
void LogTab::confirm (const juce::String& title, const juce::String& message, std::function<void()> action)
{
    // The box is asynchronous, so the page may be deleted before the user answers; the SafePointer
    // then turns the answer into nothing.
    juce::Component::SafePointer<LogTab> safeThis (this);

    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, TRANS (title), TRANS (message),
                                        TRANS ("OK"), TRANS ("Cancel"), nullptr,
                                        juce::ModalCallbackFunction::create ([safeThis, action] (int choice) {
                                            // Result 1 is OK; Cancel or dismissing the box gives 0
                                            // and does nothing.
                                            if (choice == 1 && safeThis != nullptr)
                                                action();
                                        }));
}

void LogTab::clearResultsFile()
{
    // The file is captured when the box opens, so the file emptied is the one that was current at
    // that moment.
    confirm ("Do you really want to clear the measurement results file?",
             "This will remove your entire history of measurements from the log. This does not affect the table above.",
             [file = results.getResultsFile().getFile()] { ResultFilePaths::emptyFile (file); });
}

void LogTab::clearTable()
{
    confirm ("Do you really want to clear the log table?",
             "This will remove your entire history of measurements from the log table. This does not affect the results file.",
             [this] {
                 // The data is cleared before the rows are reloaded, so the table never shows rows
                 // that have already gone.
                 tableData.clearResults();
                 table->refreshRows();

                 // So that Ctrl+Z reaches the page at once.
                 if (table->isShowing())
                     table->getTable().grabKeyboardFocus();
             });
}

void LogTab::clearDebugLog()
{
    confirm ("Do you really want to clear the application debug log file?",
             "This will remove your entire history of debug information",
             [] {
                 // Looked up when the user confirms, so the logger current at that moment decides
                 // which file is emptied.
                 const auto file = getDebugLogFile();

                 if (file != juce::File())
                     ResultFilePaths::emptyFile (file);
             });
}
