#pragma once

#include "results/archive/ResultArchiveFormat.h"
#include "results/archive/ResultJournal.h"
#include "results/record/ResultColumn.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

/** The log table's data model: the results in display order, the column catalogue, the sort
    settings and the header layout text, all kept in the log-table archive.

    Every change is written at once (the selection and the header layout a moment later, see
    saveSoon). A new result is appended to the result journal beside the archive (see
    ResultJournal), at a cost that does not grow with the table; every other change rewrites the
    archive through a temporary file that then replaces it, so an interrupted write leaves either
    the old archive or the new one, and that rewrite folds the journal in. The journal is also
    folded in when it passes journalFoldRows and when this object is destroyed (see
    maxRowTextsBuiltAtClose); a start after a
    crash reads the archive and then the rows its journal still holds. An archive that exists but
    cannot be read is moved aside under a clear name before anything replaces it.
    Message thread only.
*/
class LogTableData
{
public:
    /** Uses the archive in the application-data folder. */
    LogTableData();

    /** Uses the given archive file (tests and benchmarks keep theirs elsewhere). */
    explicit LogTableData (const juce::File& archive);

    ~LogTableData();

    /** "Log table data archive.xml" in the application's folder (ProductIdentity::getFolder). */
    static juce::File getDefaultArchiveFile();

    const juce::File& getArchiveFile() const noexcept { return archiveFile; }

    //==============================================================================
    /** Reads the archive. A damaged file yields every row that was whole before the damage and
        is kept aside unchanged (see keepUnreadableArchive), as is anything that is not a regular
        file of a sane size. Returns false when nothing could be read. The stored header layout
        is checked and its numbers clamped (see HeaderLayout). */
    bool loadArchive();

    /** Writes the header layout and every result over the archive, all or nothing, and starts
        an empty journal. Returns false when the archive was left as it was; the rows stay in
        memory (and those the journal holds stay in it), the debug log has a line at the first
        failure, onSaveFailed is told, and the next save tries again. */
    bool saveArchive();

    /** Rewrites the archive when the journal holds results: what the destructor does, and what
        happens when the journal passes journalFoldRows. Returns false when that rewrite failed. */
    bool foldJournal();

    /** Results in the journal that the archive does not hold yet. */
    int getNumJournalRows() const noexcept { return journal.getNumRows(); }

    const juce::File& getJournalFile() const noexcept { return journal.getFile(); }

    /** The journal is folded into the archive once it holds this many results: it bounds the
        journal's size and the time a start spends on it. That fold writes the new archive on
        another thread while results keep coming (see ResultJournal::markFold); the message
        loop puts it in place when it is written. */
    static constexpr int journalFoldRows = 2000;

    /** Closing folds the journal in unless more rows than this still lack their archive text
        (built a little at a time after the start): the journal then waits for the next start. */
    static constexpr int maxRowTextsBuiltAtClose = 20000;

    /** Another bound, for tests and benchmarks. */
    void setJournalFoldRows (int rows) noexcept { foldRowsLimit = juce::jmax (1, rows); }

    /** True until every row's archive text, which the rewrites join, has been built after the
        start (a few milliseconds at a time, from the message loop). */
    bool isWarmingUp() const noexcept { return rowTextWarmer.isTimerRunning(); }

    /** True while a fold is being written on the other thread. */
    bool isFolding() const noexcept { return backgroundFold != nullptr; }

    /** Waits for a fold being written on the other thread and puts it in place. Returns false
        when it failed (the journal then still holds its rows). */
    bool finishFold();

    /** Saves a little later, in one write however many changes ask for it meanwhile: for
        changes that come in quick succession and that nothing reports as saved (the selection,
        each step of a column drag). Any other save, flushPendingSave and the destructor write
        it at once, so a quit loses nothing. Needs the message loop. */
    void saveSoon();

    /** Writes a save that saveSoon put off, now. Returns false when that save failed. */
    bool flushPendingSave();

    bool hasPendingSave() const noexcept { return pendingSave.isTimerRunning(); }

    /** How long saveSoon waits. */
    static constexpr int saveDelayMs = 500;

    /** Why the last save failed; empty after a save that worked. */
    const juce::String& getLastSaveError() const noexcept { return lastSaveError; }

    /** Told of every failed save, with the archive file and the reason. */
    std::function<void (const juce::File& archive, const juce::String& reason)> onSaveFailed;

    /** Told when a save works after one or more failed. */
    std::function<void (const juce::File& archive)> onSaveRecovered;

    /** The archive text that saveArchive writes. */
    juce::MemoryBlock createArchiveText() const;

    std::unique_ptr<juce::XmlElement> createXmlFromResult (const RtlResult& result) const;
    static std::unique_ptr<RtlResult> createResultFromXml (const juce::XmlElement& element);

    //==============================================================================
    /** Adds a copy at its place in the stored sort order (at the end when the column has no
        comparator) and stores it in the journal, or in the archive when the journal cannot be
        written. */
    void addResult (const RtlResult& result);

    /** Removes the result at that row (if any), then saves the archive. The result is kept in
        the undo history. */
    void deleteResult (int row);

    /** Removes every result, then saves the archive. The results are kept in the undo history. */
    void clearResults();

    /** True while a delete or a clear can be undone. */
    bool canUndo() const noexcept { return ! undoHistory.empty(); }

    /** Brings back the rows of the last delete or clear not yet undone, with their notes and
        whatever else they held, at their places in the current sort order, then saves the
        archive. A row that was selected when it was removed is selected again. Returns the
        number of rows brought back. The history lasts as long as this object. */
    int undo();

    //==============================================================================
    /** Identifies one result for as long as this object lives, whatever its row: rows move with
        every sort and every added or removed result, and two results may share every field. */
    using RowId = juce::uint64;

    /** The identifier of the result at that row, or 0 when there is no such row. */
    RowId getRowId (int row) const;

    /** The row now holding the result with that identifier, or -1. */
    int findRow (RowId id) const;

    /** The result the user selected, by row now (-1 for none). The selection follows the result
        through sorts, new results and deletes of other rows, and is kept in the archive so that it
        survives a restart; deleting the selected result leaves nothing selected. Changing it
        saves the archive soon (see saveSoon). */
    void setSelectedRow (int row);
    int getSelectedRow() const { return findRow (selectedId); }
    RowId getSelectedId() const noexcept { return selectedId; }

    /** Sorts by the catalogue position and direction (forwards = ascending); a position outside
        the catalogue changes nothing, a column without comparator only stores the settings. */
    void sortResults (int columnIndex, bool forwards);

    int getNumResults() const noexcept { return results.size(); }
    const RtlResult* getResult (int row) const noexcept { return results[row]; }

    int getSortColumnIndex() const noexcept { return sortColumnIndex; }
    bool isSortedForwards() const noexcept { return sortForwards; }

    //==============================================================================
    /** Empties the catalogue and fills it with the 35 columns. */
    void initialiseColumns();

    int getNumColumns() const noexcept { return columns.size(); }

    /** Position of the first column with that identifier, or -1. */
    int indexOfColumnId (int columnId) const;

    /** A copy of the column at that position, or the default entry outside the catalogue. */
    ResultColumn getColumn (int columnIndex) const;

    int getColumnId (int columnIndex) const;
    juce::String getColumnShortTitle (int columnIndex) const;
    juce::String getColumnTooltip (int columnIndex) const;
    int getColumnWidth (int columnIndex) const;
    bool isColumnVisibleByDefault (int columnIndex) const;
    bool isColumnSortable (int columnIndex) const;

    /** The column's text of a result, as the table shows it; empty for a missing row or column. */
    juce::String getCellText (int row, int columnIndex) const;

    /** Applies the setter of the column with that identifier (only Notes has one) to the result
        at that row, if both exist, then saves the archive. */
    void setCellText (int columnId, int row, const juce::String& text);

    //==============================================================================
    /** The table as CSV text (see CsvText): the header line, then a line feed and a line for
        every result in table order. */
    juce::String getCsvText() const;

    //==============================================================================
    /** The table header's layout text; assigned by the table, which then calls saveSoon. */
    juce::String headerState;

private:
    void openArchive();
    bool readArchive (bool& salvaged);
    void mergeJournal (std::vector<ArchiveReader::Row>& rows);
    void takeSortFromHeader();
    void checkSorted();
    void storeAddedResult (const RtlResult& result);
    void startFold();
    bool completeFold (bool wait);
    void abandonFold();
    void saveWorked();
    bool keepUnreadableArchive (const juce::String& reason, int salvagedRows);
    void removeStaleTemporaryFiles() const;
    const std::string& getRowText (const RtlResult& result) const;
    const std::shared_ptr<const std::string>& getSharedRowText (const RtlResult& result) const;
    void renderMissingRowTexts() const;
    void sortByText (const ResultColumn::Formatter& orderText, const ResultColumn::Comparator& less, bool forwards);
    void forgetRowText (const RtlResult* result);
    void forgetRow (const RtlResult* result);
    bool saveFailed (const juce::String& reason);
    RowId adopt (const RtlResult* result);

    /** A row taken out of the table by a delete or a clear, kept with all it had. */
    struct RemovedRow
    {
        int position = 0;
        RowId id = 0;
        std::unique_ptr<RtlResult> result;
        std::unique_ptr<ResultArchiveFormat::RowExtras> extras;
    };

    /** One delete or clear: its rows in their table order, and the selection before it. */
    struct UndoStep
    {
        std::vector<RemovedRow> rows;
        RowId selectedBefore = 0;
    };

    UndoStep removeRows (const juce::Array<int>& rowsInOrder);

    juce::OwnedArray<RtlResult> results;
    juce::Array<ResultColumn> columns;
    juce::File archiveFile;
    int sortColumnIndex = 0;
    bool sortForwards = false;

    /** results is in the order of sortColumnIndex and sortForwards, so a new result can be put
        straight at its place. */
    bool sortedNow = false;

    ResultJournal journal;

    /** False after the journal failed, until the archive is rewritten: results then go to the
        archive, as the journal may hold rows the archive does not. */
    bool journalUsable = true;

    /** An unreadable archive that could not be moved aside yet: never overwrite it. */
    bool unreadableArchivePending = false;

    /** Each row's archive text, which only changes when its notes do: saving then only joins them. */
    /** Shared, so that a fold written on the other thread holds the texts it was given while
        the table changes. */
    mutable std::unordered_map<const RtlResult*, std::shared_ptr<const std::string>> rowTextCache;

    /** What rows read from the archive held beyond the known fields; written back unchanged. */
    std::unordered_map<const RtlResult*, std::unique_ptr<ResultArchiveFormat::RowExtras>> rowExtras;

    juce::String lastSaveError;

    std::unordered_map<const RtlResult*, RowId> rowIds;
    RowId nextRowId = 1;
    RowId selectedId = 0;
    std::vector<UndoStep> undoHistory;

    struct PendingSave : juce::Timer
    {
        explicit PendingSave (LogTableData& d) : data (d) {}
        void timerCallback() override { data.flushPendingSave(); }
        LogTableData& data;
    };

    PendingSave pendingSave { *this };

    int foldRowsLimit = journalFoldRows;

    /** A fold being written on another thread: the archive text as it was when it started. */
    struct BackgroundFold
    {
        std::thread worker;
        std::atomic<bool> finished { false };
        juce::Result result { juce::Result::ok() };
        juce::File temporary;
        ResultJournal::ArchiveIdentity identity;
        int rows = 0;
    };

    std::unique_ptr<BackgroundFold> backgroundFold;

    struct FoldWatch : juce::Timer
    {
        explicit FoldWatch (LogTableData& d) : data (d) {}
        void timerCallback() override { data.completeFold (false); }
        LogTableData& data;
    };

    FoldWatch foldWatch { *this };

    /** Builds the rows' archive texts a few milliseconds at a time after a start, so that the
        rewrites later (a fold, a delete, the quit) only join them. */
    struct RowTextWarmer : juce::Timer
    {
        explicit RowTextWarmer (LogTableData& d) : data (d) {}
        void timerCallback() override { data.warmRowTexts(); }
        LogTableData& data;
        int next = 0;
    };

    RowTextWarmer rowTextWarmer { *this };
    void warmRowTexts();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LogTableData)
};
