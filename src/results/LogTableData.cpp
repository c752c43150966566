/*
 * Keeps the log table's results in memory with their column catalogue, and mirrors them in an XML
 * archive file. Construction first deletes temporary files left by interrupted saves, then loads
 * the archive, moving an unreadable one aside. Each change (add, delete, clear, cell edit) then
 * rewrites the whole archive into a hidden temporary file that replaces it. The archive text of
 * each row is built once and cached by the result's address, so that cache entry must be dropped
 * whenever a result is removed or edited. The sort column and direction are remembered, so an
 * added result is placed by them.
 */
#include "results/LogTableData.h"

#include "results/ProductIdentity.h"
#include "results/ResultArchiveFormat.h"

namespace
{
const char* const archiveFileName = "Log table data archive.xml";
} // namespace

LogTableData::LogTableData() : LogTableData (getDefaultArchiveFile())
{
}

LogTableData::LogTableData (const juce::File& archive) : archiveFile (archive)
{
    initialiseColumns();
    openArchive();
}

LogTableData::~LogTableData() = default;

juce::File LogTableData::getDefaultArchiveFile()
{
    return ProductIdentity::getFolder().getChildFile (archiveFileName);
}

void LogTableData::openArchive()
{
    // Runs before loading, so temporary files from a save cut short by a crash do not pile up
    // beside the archive.
    removeStaleTemporaryFiles();

    // An existing but empty file also goes to loadArchive, which finds nothing in it and leaves it
    // in place.
    if (archiveFile.exists())
        loadArchive();

    // Missing, or an unreadable one just moved aside: start with an empty file, as on first start.
    // Creating it also creates the folder; a failure only means the first save creates both.
    if (! archiveFile.exists())
        archiveFile.create();
}

//==============================================================================
bool LogTableData::loadArchive()
{
    // Read the file in one piece: the parser's own reading grows its buffer step by step.
    juce::MemoryBlock bytes;
    // If the read fails the block stays empty and parses to nothing; the file is then moved aside
    // only if it has bytes.
    archiveFile.loadFileAsData (bytes);
    auto document = juce::parseXML (juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize()));
    bytes.reset();
    const auto* header = document != nullptr ? document->getChildByName (ResultArchiveFormat::headerTag) : nullptr;
    const auto* rows = document != nullptr ? document->getChildByName (ResultArchiveFormat::rowsTag) : nullptr;

    // Neither known element means a parse failure or a foreign document; openArchive does not use
    // the false returned here.
    if (header == nullptr && rows == nullptr)
    {
        // An empty file is what the first start creates: nothing in it to lose.
        if (archiveFile.getSize() > 0)
            keepUnreadableArchive();

        return false;
    }

    // Either part alone is accepted: without rows the current results stay, and without a header
    // the current header state stays.
    if (header != nullptr)
        headerState = header->getStringAttribute (ResultArchiveFormat::headerStateAttribute);

    if (rows != nullptr)
    {
        // The cache is keyed by result address, so it is emptied together with the results it
        // describes.
        results.clear();
        rowTextCache.clear();
        results.ensureStorageAllocated (rows->getNumChildElements());

        for (auto* element : rows->getChildIterator())
            results.add (createResultFromXml (*element));
    }

    return true;
}

bool LogTableData::keepUnreadableArchive()
{
    // The stamp has minute resolution, so two unreadable files kept in the same minute would
    // collide; the existence check below then picks a numbered sibling name.
    const auto stamp = juce::Time::getCurrentTime().formatted ("%Y%m%d_%H%M");
    auto kept = archiveFile.getSiblingFile (archiveFile.getFileNameWithoutExtension() + ".unreadable-" + stamp
                                            + archiveFile.getFileExtension());
    if (kept.exists())
        kept = kept.getNonexistentSibling (true);

    // Moving keeps the bytes exactly; copying is the fall-back when the folder refuses a rename.
    if (archiveFile.moveFileTo (kept) || archiveFile.copyFileTo (kept))
    {
        // While the pending flag is set, saveArchive retries this step before writing, so a save
        // never overwrites an archive that was not kept aside; the flag also limits the failure
        // log line to once per run of failures.
        unreadableArchivePending = false;
        juce::Logger::writeToLog ("Log table archive could not be read and was kept as \"" + kept.getFullPathName()
                                  + "\"; the log table starts empty");
        return true;
    }

    if (! unreadableArchivePending)
        juce::Logger::writeToLog ("Log table archive could not be read nor kept aside; it is left untouched: \""
                                  + archiveFile.getFullPathName() + "\"");

    unreadableArchivePending = true;
    return false;
}

void LogTableData::removeStaleTemporaryFiles() const
{
    // A save interrupted by a crash can leave its temporary file behind; the archive itself is whole.
    const auto pattern = "." + archiveFile.getFileNameWithoutExtension() + "_temp*" + archiveFile.getFileExtension();

    for (auto& stale : archiveFile.getParentDirectory().findChildFiles (juce::File::findFiles, false, pattern))
        stale.deleteFile();
}

bool LogTableData::saveArchive()
{
    if (unreadableArchivePending && ! keepUnreadableArchive())
        return false;

    const auto text = createArchiveText();
    // The folder is created here because the temporary file lives beside the archive and the first
    // start may not have created it.
    archiveFile.getParentDirectory().createDirectory();

    // If any step below returns early, the temporary file's destructor deletes it and the archive
    // is left as it was.
    juce::TemporaryFile temporary (archiveFile, juce::TemporaryFile::useHiddenFile);

    {
        // The stream is scoped so that it is closed before the temporary file takes the archive's
        // place.
        juce::FileOutputStream out (temporary.getFile());

        if (! out.openedOk())
            return false;

        out.write (text.getData(), text.getSize());
        out.flush(); // also syncs the file to disk before it takes the archive's place

        if (out.getStatus().failed())
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}

const std::string& LogTableData::getRowText (const RtlResult& result) const
{
    // Entries are keyed by address, so they survive sorts, which only move pointers, but must be
    // forgotten when their result is edited or deleted; otherwise a new result at a reused address
    // would get stale text.
    auto found = rowTextCache.find (&result);

    if (found == rowTextCache.end())
        found = rowTextCache.emplace (&result, ResultArchiveFormat::rowText (result)).first;

    return found->second;
}

void LogTableData::forgetRowText (const RtlResult* result)
{
    rowTextCache.erase (result);
}

juce::MemoryBlock LogTableData::createArchiveText() const
{
    const auto hasRows = ! results.isEmpty();
    const auto start = ResultArchiveFormat::documentStart (headerState, hasRows);
    const auto end = ResultArchiveFormat::documentEnd (hasRows);
    const std::string lineEnd (ResultArchiveFormat::newLine);

    // The block is sized exactly before it is filled, so both loops must append the same strings
    // or the memcpy runs past its end. Example: a 40-byte start, a 10-byte end, a 1-byte line end
    // and two 100-byte rows give 40 + 10 + 2 × (1 + 100) = 252 bytes.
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
    ResultArchiveFormat::forEachField (result, [&] (const char* name, const juce::String& value)
                                       { element->setAttribute (name, value); });
    return element;
}

std::unique_ptr<RtlResult> LogTableData::createResultFromXml (const juce::XmlElement& element)
{
    // Points at the element's own attribute names and values, so the element must outlive the
    // lookups below; the 32 is only a capacity hint.
    struct Attribute { const juce::String* name; const juce::String* value; };
    std::vector<Attribute> attributes;
    attributes.reserve (32);

    for (int i = 0, n = element.getNumAttributes(); i < n; ++i)
        attributes.push_back ({ &element.getAttributeName (i), &element.getAttributeValue (i) });

    // Fields are asked for in the order the archive writes them, so the next attribute is
    // nearly always the one wanted; anything else (foreign files, missing fields) is searched.
    size_t next = 0;

    return std::make_unique<RtlResult> (ResultArchiveFormat::readFields ([&] (const char* name) -> const juce::String*
    {
        // Example: with attributes a, b, c asked for as a, c, b, a matches at next 0 (next becomes
        // 1); c misses b and the scan finds it at 2 (next 3); b is past the end and the scan finds
        // it at 1 (next 2).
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

        // A field the element lacks is passed to readFields as null.
        return nullptr;
    }));
}

//==============================================================================
void LogTableData::addResult (const RtlResult& result)
{
    // The new row is placed by re-sorting with the remembered column and direction, and then the
    // whole archive is rewritten; a failed save still keeps the row in memory.
    results.add (new RtlResult (result));
    sortResults (sortColumnIndex, sortForwards);
    saveArchive();
}

void LogTableData::deleteResult (int row)
{
    if (juce::isPositiveAndBelow (row, results.size()))
    {
        // The cached text is dropped before removal, while the pointer still refers to this
        // result.
        forgetRowText (results[row]);
        results.remove (row);
    }

    // Saves even when the row is out of range, rewriting an unchanged archive.
    saveArchive();
}

void LogTableData::clearResults()
{
    results.clear();
    rowTextCache.clear();
    saveArchive();
}

void LogTableData::sortResults (int columnIndex, bool forwards)
{
    if (! juce::isPositiveAndBelow (columnIndex, columns.size()))
        return;

    // These are stored before the comparator check, so a column without a comparator still becomes
    // the current sort, and later additions then stay where they are appended.
    sortColumnIndex = columnIndex;
    sortForwards = forwards;

    const auto& less = columns.getReference (columnIndex).comparator;

    if (! less)
        return;

    auto** begin = results.begin();
    auto** end = results.end();

    // Descending order swaps the arguments instead of negating the result, which keeps the strict
    // ordering std::sort needs; std::sort is not stable, so rows with equal keys can swap places.
    if (forwards)
        std::sort (begin, end, [&less] (const RtlResult* a, const RtlResult* b) { return less (a, b); });
    else
        std::sort (begin, end, [&less] (const RtlResult* a, const RtlResult* b) { return less (b, a); });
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
    // An out-of-range index gives a default column (id -1, width 0, no formatter), so the
    // accessors below return those defaults.
    return juce::isPositiveAndBelow (columnIndex, columns.size()) ? columns[columnIndex] : ResultColumn();
}

int LogTableData::getColumnId (int columnIndex) const                 { return getColumn (columnIndex).id; }
juce::String LogTableData::getColumnShortTitle (int columnIndex) const { return getColumn (columnIndex).shortTitle; }
juce::String LogTableData::getColumnTooltip (int columnIndex) const   { return getColumn (columnIndex).tooltip; }
int LogTableData::getColumnWidth (int columnIndex) const              { return getColumn (columnIndex).width; }
bool LogTableData::isColumnVisibleByDefault (int columnIndex) const   { return getColumn (columnIndex).visibleByDefault; }
bool LogTableData::isColumnSortable (int columnIndex) const           { return getColumn (columnIndex).sortable; }

juce::String LogTableData::getCellText (int row, int columnIndex) const
{
    // An out-of-range row gives null here, which is answered with empty text.
    const auto* result = results[row];

    if (result == nullptr || ! juce::isPositiveAndBelow (columnIndex, columns.size()))
        return {};

    return columns.getReference (columnIndex).format (*result, false);
}

void LogTableData::setCellText (int columnId, int row, const juce::String& text)
{
    // The edit names its column by id, not by index.
    const auto index = indexOfColumnId (columnId);
    auto* result = results[row];

    if (index >= 0 && result != nullptr && columns.getReference (index).setter)
    {
        columns.getReference (index).setter (result, text);
        // The cached archive text is dropped so that it is rebuilt from the edited result.
        forgetRowText (result);
    }

    // Saves even when the edit was refused.
    saveArchive();
}

//==============================================================================
juce::String LogTableData::getCsvHeader() const
{
    return csvHeader (columns);
}

juce::String LogTableData::getCsvRow (const RtlResult& result) const
{
    return csvLine (columns, result);
}

juce::String LogTableData::getCsvText() const
{
    // About 400 bytes are reserved per line, header included, to limit regrowth; lines are joined
    // by a newline, with none after the last.
    juce::MemoryOutputStream text ((size_t) (results.size() + 1) * 400);
    text << getCsvHeader();

    for (auto* r : results)
        text << "\n" << getCsvRow (*r);

    return text.toUTF8();
}
