#include "results/table/LogTableData.h"

#include "results/archive/ArchiveReader.h"
#include "results/archive/HeaderLayout.h"
#include "results/archive/ResultArchiveFormat.h"
#include "results/csv/CsvText.h"
#include "results/files/AtomicFileWriter.h"
#include "results/product/ProductIdentity.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
const char* const archiveFileName = "Log table data archive.xml";
} // namespace

LogTableData::LogTableData() : LogTableData (getDefaultArchiveFile())
{
}

LogTableData::LogTableData (const juce::File& archive) : archiveFile (archive), journal (archive)
{
    initialiseColumns();
    openArchive();
}

LogTableData::~LogTableData()
{
    foldWatch.stopTimer();
    rowTextWarmer.stopTimer();

    if (backgroundFold != nullptr)
        completeFold (true);

    if (! flushPendingSave() || journal.getNumRows() == 0)
        return;

    // Closing right after the start of a large table would spend most of its time building the
    // rows' archive texts: the journal then stays for the next start, which reads it after the
    // archive (it is kept as safely as the archive).
    if (results.size() - (int) rowTextCache.size() > maxRowTextsBuiltAtClose)
        return;

    foldJournal();
}

juce::File LogTableData::getDefaultArchiveFile()
{
    return ProductIdentity::getFolder().getChildFile (archiveFileName);
}

void LogTableData::openArchive()
{
    removeStaleTemporaryFiles();

    // Taken before anything moves the archive aside or replaces it: the journal names the
    // archive it extends.
    const auto identity = ResultJournal::identify (archiveFile);
    bool salvaged = false;

    if (archiveFile.exists())
        readArchive (salvaged);

    // Missing, or an unreadable one just moved aside: start with an empty file, as on first start.
    // Creating it also creates the folder; a failure only means the first save creates both.
    if (! archiveFile.exists())
        archiveFile.create();

    takeSortFromHeader();

    auto recovered = journal.recover (identity);

    if (recovered.belongsToArchive)
        mergeJournal (recovered.rows);

    checkSorted();

    // Rows salvaged from a damaged archive, or a journal that extends an archive no longer in
    // its place: everything goes into a new archive now, so that a crash loses none of it.
    if (salvaged || (journal.isOpen() && ResultJournal::identify (archiveFile) != identity))
        saveArchive();

    if (! results.isEmpty())
        rowTextWarmer.startTimer (20);
}

void LogTableData::warmRowTexts()
{
    // A few milliseconds per turn of the message loop; rows moved by a sort meanwhile are built
    // by the next rewrite if they were missed here.
    const auto start = juce::Time::getMillisecondCounterHiRes();

    while (rowTextWarmer.next < results.size())
    {
        getRowText (*results.getUnchecked (rowTextWarmer.next++));

        if ((rowTextWarmer.next & 31) == 0 && juce::Time::getMillisecondCounterHiRes() - start > 4.0)
            return;
    }

    rowTextWarmer.stopTimer();
}

void LogTableData::mergeJournal (std::vector<ArchiveReader::Row>& rows)
{
    if (rows.empty())
        return;

    results.ensureStorageAllocated (results.size() + (int) rows.size());

    for (auto& row : rows)
    {
        auto* r = results.add (row.result.release());
        adopt (r);

        if (row.extras != nullptr)
            rowExtras.emplace (r, std::move (row.extras));
    }

    // The archive is in the header's order already, the journal's rows are not. Without a
    // layout, they stay after the archive's, in the order they were stored.
    sortedNow = false;

    if (headerState.isNotEmpty())
        sortResults (sortColumnIndex, sortForwards);
}

void LogTableData::takeSortFromHeader()
{
    // The order the table shows, as the header will ask for it. The stored layout was checked
    // when it was read. Without a layout the settings stay as they are.
    if (headerState.isEmpty())
        return;

    if (auto layout = juce::parseXML (headerState))
    {
        const auto index = indexOfColumnId (layout->getIntAttribute ("sortedCol"));

        if (index >= 0)
        {
            sortColumnIndex = index;
            sortForwards = layout->getIntAttribute ("sortForwards") == 1;
        }
    }
}

void LogTableData::checkSorted()
{
    const auto& less = columns.getReference (sortColumnIndex).comparator;

    if (! less)
    {
        sortedNow = false;
        return;
    }

    // One pass, far cheaper than the sort that a new result would otherwise cause.
    sortedNow = sortForwards ? std::is_sorted (results.begin(), results.end(), [&less] (const RtlResult* a, const RtlResult* b) { return less (a, b); })
                             : std::is_sorted (results.begin(), results.end(), [&less] (const RtlResult* a, const RtlResult* b) { return less (b, a); });
}

//==============================================================================
bool LogTableData::loadArchive()
{
    bool salvaged = false;
    const auto readSomething = readArchive (salvaged);

    if (salvaged)
        saveArchive(); // what was salvaged, so that a crash now loses nothing of it

    return readSomething;
}

bool LogTableData::readArchive (bool& salvaged)
{
    salvaged = false;
    sortedNow = false;
    auto contents = ArchiveReader::readFile (archiveFile);

    // An empty file is what the first start creates: nothing in it to lose.
    if (contents.empty)
        return false;

    if (contents.hasHeader)
    {
        juce::Array<int> ids;

        for (auto& c : columns)
            ids.add (c.id);

        headerState = HeaderLayout::sanitise (contents.headerState, ids);
    }

    if (contents.hasRows)
    {
        results.clear();
        rowTextCache.clear();
        rowExtras.clear();
        rowIds.clear();
        selectedId = 0;
        results.ensureStorageAllocated ((int) contents.rows.size());

        for (auto& row : contents.rows)
        {
            auto* r = results.add (row.result.release());
            adopt (r);

            if (row.extras != nullptr)
                rowExtras.emplace (r, std::move (row.extras));
        }
    }

    if (contents.hasRows)
        selectedId = getRowId (contents.selectedRow);

    const auto readSomething = contents.hasHeader || contents.hasRows;

    if (contents.damaged || ! readSomething)
    {
        const auto reason = contents.damaged ? contents.problem : juce::String ("it holds no log table");

        salvaged = keepUnreadableArchive (reason, results.size()) && readSomething;
    }

    return readSomething;
}

bool LogTableData::keepUnreadableArchive (const juce::String& reason, int salvagedRows)
{
    const auto stamp = juce::Time::getCurrentTime().formatted ("%Y%m%d_%H%M");
    auto kept = archiveFile.getSiblingFile (archiveFile.getFileNameWithoutExtension() + ".unreadable-" + stamp
                                            + archiveFile.getFileExtension());
    if (kept.exists())
        kept = kept.getNonexistentSibling (true);

    // Moving keeps the bytes exactly (a link is moved as the link); copying is the fall-back
    // when the folder refuses a rename, and only for a regular file, never a device or a FIFO.
    struct stat info
    {
    };
    const auto isRegular = ::lstat (archiveFile.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
    const auto moved = isRegular ? archiveFile.moveFileTo (kept)
                                 : ::rename (archiveFile.getFullPathName().toRawUTF8(), kept.getFullPathName().toRawUTF8()) == 0;

    if (moved || (isRegular && info.st_size <= ArchiveReader::maxArchiveBytes && archiveFile.copyFileTo (kept)))
    {
        unreadableArchivePending = false;
        juce::Logger::writeToLog ("Log table archive could not be read (" + reason + ") and was kept as \""
                                  + kept.getFullPathName() + "\"; "
                                  + (salvagedRows > 0 ? juce::String (salvagedRows) + " whole rows before the damage were recovered"
                                                      : juce::String ("the log table starts empty")));
        return true;
    }

    if (! unreadableArchivePending)
        juce::Logger::writeToLog ("Log table archive could not be read (" + reason + ") nor kept aside; it is left untouched: \""
                                  + archiveFile.getFullPathName() + "\"");

    unreadableArchivePending = true;
    return false;
}

void LogTableData::removeStaleTemporaryFiles() const
{
    // A save interrupted by a crash can leave its temporary file behind; the archive itself is whole.
    AtomicFileWriter::removeStaleTemporaryFiles (archiveFile);
    AtomicFileWriter::removeStaleTemporaryFiles (journal.getFile());
}

void LogTableData::saveSoon()
{
    if (! pendingSave.isTimerRunning())
        pendingSave.startTimer (saveDelayMs);
}

bool LogTableData::flushPendingSave()
{
    return ! hasPendingSave() || saveArchive();
}

bool LogTableData::saveArchive()
{
    // Whatever was put off goes with this write, and a fold being written is overtaken by it.
    pendingSave.stopTimer();
    abandonFold();

    if (unreadableArchivePending && ! keepUnreadableArchive ("still unreadable", results.size()))
        return saveFailed ("the unreadable archive in its place could not be kept aside");

    const auto text = createArchiveText();

    if (const auto written = AtomicFileWriter::write (archiveFile, text); written.failed())
        return saveFailed (written.getErrorMessage());

    // The archive holds every row now: the journal's rows are folded in, and a journal that still
    // named the old archive would be ignored at the next start anyway.
    journalUsable = true;

    if (journal.isOpen() || journal.getFile().existsAsFile())
        if (const auto restarted = journal.restart (ResultJournal::identify (archiveFile)); restarted.failed())
            juce::Logger::writeToLog ("Result journal could not be started (" + restarted.getErrorMessage()
                                      + "); results are written to the archive until it can: \"" + journal.getFile().getFullPathName() + "\"");

    saveWorked();
    return true;
}

void LogTableData::startFold()
{
    // The text is taken here, on the message thread; writing and syncing it (the slow part of a
    // large archive) is done on the other thread.
    auto job = std::make_unique<BackgroundFold>();
    job->rows = journal.getNumRows();
    auto* j = job.get();

    // What the message thread copies is a pointer per row: the texts themselves are shared, and
    // joined and written by the other thread.
    renderMissingRowTexts();
    const auto hasRows = ! results.isEmpty();
    std::vector<std::shared_ptr<const std::string>> rows;
    rows.reserve ((size_t) results.size());

    for (auto* r : results)
        rows.push_back (getSharedRowText (*r));

    j->worker = std::thread ([j, file = archiveFile, rows = std::move (rows),
                              start = ResultArchiveFormat::documentStart (headerState, hasRows, getSelectedRow()),
                              end = ResultArchiveFormat::documentEnd (hasRows)] {
        std::vector<std::string_view> pieces;
        pieces.reserve (rows.size() * 2 + 2);
        pieces.emplace_back (start);

        for (auto& row : rows)
        {
            pieces.emplace_back (ResultArchiveFormat::newLine);
            pieces.emplace_back (*row);
        }

        pieces.emplace_back (end);
        j->result = AtomicFileWriter::prepare (file, pieces, j->temporary);

        if (j->result.wasOk())
            j->identity = ResultJournal::identify (j->temporary);

        j->finished = true;
    });

    backgroundFold = std::move (job);
    foldWatch.startTimer (20);
}

bool LogTableData::finishFold()
{
    return completeFold (true);
}

bool LogTableData::completeFold (bool wait)
{
    if (backgroundFold == nullptr)
        return true;

    if (! wait && ! backgroundFold->finished)
        return true;

    foldWatch.stopTimer();
    backgroundFold->worker.join();
    const auto job = std::move (backgroundFold);

    if (job->result.failed())
        return saveFailed (job->result.getErrorMessage());

    // The journal names the new archive before it takes the old one's place.
    if (const auto marked = journal.markFold (job->identity, job->rows); marked.failed())
    {
        AtomicFileWriter::discard (job->temporary);

        // A journal that could not be kept open may hold rows the archive lacks.
        if (! journal.isOpen())
            journalUsable = false;

        return saveFailed ("the result journal could not be prepared for the new archive: " + marked.getErrorMessage());
    }

    if (const auto placed = AtomicFileWriter::commit (archiveFile, job->temporary); placed.failed())
        return saveFailed (placed.getErrorMessage());

    journal.foldDone();
    saveWorked();
    return true;
}

void LogTableData::abandonFold()
{
    if (backgroundFold == nullptr)
        return;

    foldWatch.stopTimer();
    backgroundFold->worker.join();
    AtomicFileWriter::discard (backgroundFold->temporary);
    backgroundFold.reset();
}

bool LogTableData::foldJournal()
{
    return journal.getNumRows() == 0 || saveArchive();
}

void LogTableData::saveWorked()
{
    if (lastSaveError.isNotEmpty())
    {
        juce::Logger::writeToLog ("Log table archive saved again: \"" + archiveFile.getFullPathName() + "\"");
        lastSaveError = {};

        if (onSaveRecovered != nullptr)
            onSaveRecovered (archiveFile);
    }
}

bool LogTableData::saveFailed (const juce::String& reason)
{
    const auto why = reason.isNotEmpty() ? reason : juce::String ("unknown error");

    // One line per run of failures, not one per change.
    if (lastSaveError.isEmpty())
        juce::Logger::writeToLog ("Log table archive could not be saved to \"" + archiveFile.getFullPathName() + "\" ("
                                  + why + "); the table keeps every row in memory and the next change tries again");

    lastSaveError = why;

    if (onSaveFailed != nullptr)
        onSaveFailed (archiveFile, why);

    return false;
}

const std::shared_ptr<const std::string>& LogTableData::getSharedRowText (const RtlResult& result) const
{
    auto found = rowTextCache.find (&result);

    if (found == rowTextCache.end())
    {
        const auto extras = rowExtras.find (&result);
        found = rowTextCache.emplace (&result, std::make_shared<const std::string> (ResultArchiveFormat::rowText (result, extras != rowExtras.end() ? extras->second.get() : nullptr))).first;
    }

    return found->second;
}

const std::string& LogTableData::getRowText (const RtlResult& result) const
{
    return *getSharedRowText (result);
}

void LogTableData::forgetRowText (const RtlResult* result)
{
    rowTextCache.erase (result);
}

void LogTableData::forgetRow (const RtlResult* result)
{
    rowTextCache.erase (result);
    rowExtras.erase (result);
}

void LogTableData::renderMissingRowTexts() const
{
    std::vector<const RtlResult*> missing;

    for (auto* r : results)
        if (rowTextCache.find (r) == rowTextCache.end())
            missing.push_back (r);

    if (missing.empty())
        return;

    // After a start no row's text is known yet: the first rewrite of a large table builds them
    // all, on two threads where there are two (rowText only reads the result and its extras).
    std::vector<std::string> texts (missing.size());
    const auto render = [&] (size_t from, size_t to) {
        for (auto i = from; i < to; ++i)
        {
            const auto extras = rowExtras.find (missing[i]);
            texts[i] = ResultArchiveFormat::rowText (*missing[i], extras != rowExtras.end() ? extras->second.get() : nullptr);
        }
    };

    if (missing.size() >= 2000 && std::thread::hardware_concurrency() > 1)
    {
        const auto half = missing.size() / 2;
        std::thread helper (render, half, missing.size());
        render (0, half);
        helper.join();
    }
    else
    {
        render (0, missing.size());
    }

    rowTextCache.reserve (rowTextCache.size() + missing.size());

    for (size_t i = 0; i < missing.size(); ++i)
        rowTextCache.emplace (missing[i], std::make_shared<const std::string> (std::move (texts[i])));
}

juce::MemoryBlock LogTableData::createArchiveText() const
{
    renderMissingRowTexts();

    const auto hasRows = ! results.isEmpty();
    const auto start = ResultArchiveFormat::documentStart (headerState, hasRows, getSelectedRow());
    const auto end = ResultArchiveFormat::documentEnd (hasRows);
    const std::string lineEnd (ResultArchiveFormat::newLine);

    size_t size = start.size() + end.size();

    for (auto* r : results)
        size += lineEnd.size() + getRowText (*r).size();

    juce::MemoryBlock block (size);
    auto* dest = static_cast<char*> (block.getData());
    const auto append = [&dest] (const std::string& s) { std::memcpy (dest, s.data(), s.size()); dest += s.size(); };

    append (start);

    for (auto* r : results)
    {
        append (lineEnd);
        append (getRowText (*r));
    }

    append (end);
    return block;
}

std::unique_ptr<juce::XmlElement> LogTableData::createXmlFromResult (const RtlResult& result) const
{
    auto element = std::make_unique<juce::XmlElement> (ResultArchiveFormat::rowTag);
    ResultArchiveFormat::forEachField (result, [&] (const char* name, const juce::String& value) { element->setAttribute (name, value); });
    return element;
}

std::unique_ptr<RtlResult> LogTableData::createResultFromXml (const juce::XmlElement& element)
{
    struct Attribute
    {
        const juce::String* name;
        const juce::String* value;
    };
    std::vector<Attribute> attributes;
    attributes.reserve (32);

    for (int i = 0, n = element.getNumAttributes(); i < n; ++i)
        attributes.push_back ({ &element.getAttributeName (i), &element.getAttributeValue (i) });

    // Fields are asked for in the order the archive writes them, so the next attribute is
    // nearly always the one wanted; anything else (foreign files, missing fields) is searched.
    size_t next = 0;

    return std::make_unique<RtlResult> (ResultArchiveFormat::readFields ([&] (const char* name) -> const juce::String* {
        if (next < attributes.size() && *attributes[next].name == name)
            return attributes[next++].value;

        for (size_t i = 0; i < attributes.size(); ++i)
        {
            if (*attributes[i].name == name)
            {
                next = i + 1;
                return attributes[i].value;
            }
        }

        return nullptr;
    }));
}

//==============================================================================
void LogTableData::addResult (const RtlResult& result)
{
    auto* added = new RtlResult (result);
    const auto* less = juce::isPositiveAndBelow (sortColumnIndex, columns.size()) ? &columns.getReference (sortColumnIndex).comparator : nullptr;

    if (sortedNow && less != nullptr && *less)
    {
        // Where a re-sort would put it, without sorting the whole table again.
        const auto& isLess = *less;
        auto** place = sortForwards
                         ? std::upper_bound (results.begin(), results.end(), added, [&] (const RtlResult* a, const RtlResult* b) { return isLess (a, b); })
                         : std::upper_bound (results.begin(), results.end(), added, [&] (const RtlResult* a, const RtlResult* b) { return isLess (b, a); });
        results.insert ((int) (place - results.begin()), added);
    }
    else
    {
        results.add (added);
        sortResults (sortColumnIndex, sortForwards);
    }

    adopt (added);
    storeAddedResult (*added);
}

void LogTableData::storeAddedResult (const RtlResult& result)
{
    if (journalUsable && ! unreadableArchivePending)
    {
        auto stored = journal.isOpen() ? juce::Result::ok() : journal.restart (ResultJournal::identify (archiveFile));

        if (stored.wasOk())
            stored = journal.append (getRowText (result), archiveFile);

        if (stored.wasOk())
        {
            // A change the archive missed is still owed to it; otherwise the journal is folded
            // in once it is long.
            if (lastSaveError.isNotEmpty())
                saveArchive();
            else if (journal.getNumRows() >= foldRowsLimit && backgroundFold == nullptr)
                startFold();

            return;
        }

        // It may hold rows the archive lacks: it is not started again until the archive holds them.
        journalUsable = false;

        // When the archive cannot be written either, its failure is what the log says.
        if (saveArchive())
            juce::Logger::writeToLog ("Result journal could not be written (" + stored.getErrorMessage()
                                      + "); the archive was rewritten instead: \"" + journal.getFile().getFullPathName() + "\"");

        return;
    }

    saveArchive();
}

LogTableData::RowId LogTableData::adopt (const RtlResult* result)
{
    const auto id = nextRowId++;
    rowIds[result] = id;
    return id;
}

LogTableData::RowId LogTableData::getRowId (int row) const
{
    const auto* result = results[row];

    if (result == nullptr)
        return 0;

    const auto found = rowIds.find (result);
    return found != rowIds.end() ? found->second : 0;
}

int LogTableData::findRow (RowId id) const
{
    if (id == 0)
        return -1;

    for (int row = 0; row < results.size(); ++row)
    {
        const auto found = rowIds.find (results.getUnchecked (row));

        if (found != rowIds.end() && found->second == id)
            return row;
    }

    return -1;
}

void LogTableData::setSelectedRow (int row)
{
    const auto id = getRowId (row);

    if (id == selectedId)
        return;

    selectedId = id;
    saveSoon();
}

LogTableData::UndoStep LogTableData::removeRows (const juce::Array<int>& rowsInOrder)
{
    UndoStep step;
    step.selectedBefore = selectedId;
    step.rows.resize ((size_t) rowsInOrder.size());

    // From the last to the first, so that the positions still to come stay where they were.
    for (int i = rowsInOrder.size(); --i >= 0;)
    {
        const auto row = rowsInOrder.getUnchecked (i);
        auto& removed = step.rows[(size_t) i];
        removed.position = row;
        removed.id = getRowId (row);
        removed.result.reset (results.removeAndReturn (row));

        const auto* r = removed.result.get();
        const auto extras = rowExtras.find (r);

        if (extras != rowExtras.end())
        {
            removed.extras = std::move (extras->second);
            rowExtras.erase (extras);
        }

        rowTextCache.erase (r);
        rowIds.erase (r);

        if (removed.id == selectedId)
            selectedId = 0;
    }

    return step;
}

void LogTableData::deleteResult (int row)
{
    if (juce::isPositiveAndBelow (row, results.size()))
        undoHistory.push_back (removeRows ({ row }));

    saveArchive();
}

void LogTableData::clearResults()
{
    if (! results.isEmpty())
    {
        juce::Array<int> all;

        for (int row = 0; row < results.size(); ++row)
            all.add (row);

        undoHistory.push_back (removeRows (all));
    }

    results.clear();
    rowTextCache.clear();
    rowExtras.clear();
    rowIds.clear();
    selectedId = 0;
    saveArchive();
}

int LogTableData::undo()
{
    if (undoHistory.empty())
        return 0;

    auto step = std::move (undoHistory.back());
    undoHistory.pop_back();

    // In their old table order, each at its old row: with the sort unchanged since, that is
    // where they belong; after another sort, the re-sort below puts them in their places.
    for (auto& removed : step.rows)
    {
        auto* r = removed.result.release();
        results.insert (juce::jmin (removed.position, results.size()), r);
        rowIds[r] = removed.id;

        if (removed.extras != nullptr)
            rowExtras.emplace (r, std::move (removed.extras));

        if (removed.id == step.selectedBefore)
            selectedId = removed.id;
    }

    sortedNow = false;
    sortResults (sortColumnIndex, sortForwards);
    saveArchive();
    return (int) step.rows.size();
}

void LogTableData::sortResults (int columnIndex, bool forwards)
{
    if (! juce::isPositiveAndBelow (columnIndex, columns.size()))
        return;

    // The table asks twice for each click on a header (as its model and as the header's
    // listener); a table already in that order is left as it is.
    if (sortedNow && columnIndex == sortColumnIndex && forwards == sortForwards)
        return;

    sortColumnIndex = columnIndex;
    sortForwards = forwards;

    const auto& less = columns.getReference (columnIndex).comparator;
    sortedNow = (bool) less;

    if (! less)
        return;

    auto** begin = results.begin();
    auto** end = results.end();

    if (const auto& orderText = columns.getReference (columnIndex).orderText)
    {
        sortByText (orderText, less, forwards);
        return;
    }

    if (forwards)
        std::sort (begin, end, [&less] (const RtlResult* a, const RtlResult* b) { return less (a, b); });
    else
        std::sort (begin, end, [&less] (const RtlResult* a, const RtlResult* b) { return less (b, a); });
}

void LogTableData::sortByText (const ResultColumn::Formatter& orderText, const ResultColumn::Comparator& less, bool forwards)
{
    // Each distinct text ranked once with the comparator (texts it holds equal share a rank),
    // then the rows sorted by their ranks: the same order as sorting the rows with it.
    struct Hash
    {
        size_t operator() (const juce::String& s) const noexcept { return (size_t) s.hash(); }
    };

    std::unordered_map<juce::String, int, Hash> rankOf;
    std::vector<std::pair<int, RtlResult*>> keyed;
    std::vector<RtlResult*> firstWithText;
    keyed.reserve ((size_t) results.size());

    for (auto* r : results)
    {
        const auto [it, isNew] = rankOf.emplace (orderText (r), (int) firstWithText.size());

        if (isNew)
            firstWithText.push_back (r);

        keyed.emplace_back (it->second, r);
    }

    std::vector<int> order ((size_t) firstWithText.size());

    for (size_t i = 0; i < order.size(); ++i)
        order[i] = (int) i;

    std::sort (order.begin(), order.end(), [&] (int a, int b) { return less (firstWithText[(size_t) a], firstWithText[(size_t) b]); });

    std::vector<int> rank (order.size());

    for (size_t i = 0; i < order.size(); ++i)
    {
        const auto sameAsBefore = i > 0 && ! less (firstWithText[(size_t) order[i - 1]], firstWithText[(size_t) order[i]]);
        rank[(size_t) order[i]] = i == 0 ? 0 : rank[(size_t) order[i - 1]] + (sameAsBefore ? 0 : 1);
    }

    for (auto& k : keyed)
        k.first = forwards ? rank[(size_t) k.first] : -rank[(size_t) k.first];

    std::sort (keyed.begin(), keyed.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });

    for (int i = 0; i < results.size(); ++i)
        results.getRawDataPointer()[i] = keyed[(size_t) i].second;
}

//==============================================================================
void LogTableData::initialiseColumns()
{
    columns = createResultColumnCatalogue();
}

int LogTableData::indexOfColumnId (int columnId) const
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns.getReference (i).id == columnId)
            return i;

    return -1;
}

ResultColumn LogTableData::getColumn (int columnIndex) const
{
    return juce::isPositiveAndBelow (columnIndex, columns.size()) ? columns[columnIndex] : ResultColumn();
}

int LogTableData::getColumnId (int columnIndex) const { return getColumn (columnIndex).id; }
juce::String LogTableData::getColumnShortTitle (int columnIndex) const { return getColumn (columnIndex).shortTitle; }
juce::String LogTableData::getColumnTooltip (int columnIndex) const { return getColumn (columnIndex).tooltip; }
int LogTableData::getColumnWidth (int columnIndex) const { return getColumn (columnIndex).width; }
bool LogTableData::isColumnVisibleByDefault (int columnIndex) const { return getColumn (columnIndex).visibleByDefault; }
bool LogTableData::isColumnSortable (int columnIndex) const { return getColumn (columnIndex).sortable; }

juce::String LogTableData::getCellText (int row, int columnIndex) const
{
    const auto* result = results[row];

    if (result == nullptr || ! juce::isPositiveAndBelow (columnIndex, columns.size()))
        return {};

    return columns.getReference (columnIndex).format (*result);
}

void LogTableData::setCellText (int columnId, int row, const juce::String& text)
{
    const auto index = indexOfColumnId (columnId);
    auto* result = results[row];

    if (index >= 0 && result != nullptr && columns.getReference (index).setter)
    {
        columns.getReference (index).setter (result, text);
        forgetRowText (result);
        sortedNow = false; // the table may be sorted by what changed
    }

    saveArchive();
}

//==============================================================================
juce::String LogTableData::getCsvText() const
{
    juce::MemoryOutputStream text ((size_t) (results.size() + 1) * 400);
    text << CsvText::header (columns);

    for (auto* r : results)
        text << "\n"
             << CsvText::line (columns, *r);

    return text.toUTF8();
}
