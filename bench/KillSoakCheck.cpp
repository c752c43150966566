// What bench/kill-soak reads after each kill of the application: the results as the next start
// reads them (the log-table archive, then the rows its result journal adds) and the measurements
// results file, both in the application's folder under $HOME.
//
//   HOME=... ./KillSoakCheck SCRATCH_FOLDER
//
// A result is stored in the journal (appended and synced) before its line goes to the results
// file, so every result line of the results file must have its row in the table read back, and
// every line of the results file must be whole: it ends with CR LF and has one field per column.
// The table may hold one row more than the file per kill (stored, then killed before its line).
//
// Nothing in the application's folder is changed: the archive is read through a hard link in
// the scratch folder (which must be on the same file system, so that the journal still names
// it as the archive it extends) and the journal through a copy, so the reader may cut a torn
// last line and fold the journal in on its own copies, as a start would. The scratch folder is
// emptied first.
//
// Prints the reader's log lines, every missing row and partial line, and one closing line
//   figures: reported=N read=N journal=N missing=N unreported=N partial=N
// Exits with 0 when nothing is missing and no line is partial, 1 when something is, 2 when the
// files could not be read at all.
#include "results/csv/CsvText.h"
#include "results/files/ResultFilePaths.h"
#include "results/table/LogTableData.h"

#include <iostream>
#include <map>
#include <unistd.h>

namespace
{
struct CollectingLogger : juce::Logger
{
    void logMessage (const juce::String& message) override { lines.add (message); }
    juce::StringArray lines;
};

/** Fields of one CSV line as CsvText writes it: commas outside double quotes separate them (a
    quote inside a text is doubled, which toggles twice). */
int countFields (const std::string& line)
{
    int fields = 1;
    bool quoted = false;

    for (const auto c : line)
    {
        if (c == '"')
            quoted = ! quoted;
        else if (c == ',' && ! quoted)
            ++fields;
    }

    return quoted ? -1 : fields;
}

struct ResultsFileLines
{
    std::vector<std::string> results; ///< whole result lines, without their CR LF
    std::vector<std::string> partial; ///< lines cut short, glued together or with a stray line end
};

/** The result lines of the results file: the lines after each run's CSV header up to the blank
    line that begins the next run's banner. */
ResultsFileLines readResultsFile (const juce::File& file, const juce::Array<ResultColumn>& columns)
{
    ResultsFileLines lines;
    juce::MemoryBlock bytes;

    if (! file.exists() || ! file.loadFileAsData (bytes))
        return lines;

    const std::string text (static_cast<const char*> (bytes.getData()), bytes.getSize());
    const auto header = CsvText::header (columns).toStdString();
    bool inResults = false;
    size_t start = 0;

    while (start < text.size())
    {
        const auto end = text.find ("\r\n", start);

        if (end == std::string::npos)
        {
            // No line end: a line that a kill cut short.
            lines.partial.push_back (text.substr (start));
            break;
        }

        const auto line = text.substr (start, end - start);
        start = end + 2;

        if (line == header)
            inResults = true;
        else if (line.empty())
            inResults = false;
        else if (inResults)
        {
            if (line.find_first_of ("\r\n") == std::string::npos && countFields (line) == columns.size())
                lines.results.push_back (line);
            else
                lines.partial.push_back (line);
        }
    }

    return lines;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: HOME=... " << argv[0] << " SCRATCH_FOLDER" << std::endl;
        return 2;
    }

    CollectingLogger logger;
    juce::Logger::setCurrentLogger (&logger);

    const auto columns = createResultColumnCatalogue();
    const auto archive = LogTableData::getDefaultArchiveFile();
    const auto journal = ResultJournal::fileFor (archive);
    const auto scratch = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

    scratch.deleteRecursively();
    if (! scratch.createDirectory())
    {
        std::cerr << "cannot create " << scratch.getFullPathName() << std::endl;
        return 2;
    }

    const auto archiveCopy = scratch.getChildFile (archive.getFileName());

    if (archive.exists() && ::link (archive.getFullPathName().toRawUTF8(), archiveCopy.getFullPathName().toRawUTF8()) != 0)
    {
        std::cerr << "cannot link the archive into " << scratch.getFullPathName() << " (another file system?)" << std::endl;
        return 2;
    }

    if (journal.exists() && ! journal.copyFileTo (scratch.getChildFile (journal.getFileName())))
    {
        std::cerr << "cannot copy the journal into " << scratch.getFullPathName() << std::endl;
        return 2;
    }

    // Read as a start reads them: the archive, then the journal's rows.
    std::map<std::string, int> stored;
    int numRead = 0, numJournal = 0;
    {
        LogTableData table (archiveCopy);
        numRead = table.getNumResults();
        numJournal = table.getNumJournalRows();

        for (int row = 0; row < numRead; ++row)
            ++stored[CsvText::line (columns, *table.getResult (row)).toStdString()];
    }

    for (auto& line : logger.lines)
        std::cout << "reader: " << line << std::endl;

    const auto lines = readResultsFile (ResultFilePaths::getResultsFile(), columns);
    int missing = 0;

    for (auto& line : lines.results)
    {
        if (auto found = stored.find (line); found != stored.end() && found->second > 0)
        {
            --found->second;
            continue;
        }

        ++missing;
        std::cout << "missing from the table: " << line << std::endl;
    }

    for (auto& line : lines.partial)
        std::cout << "partial line in the results file: " << line << std::endl;

    const auto unreported = numRead - ((int) lines.results.size() - missing);

    std::cout << "figures: reported=" << lines.results.size() << " read=" << numRead << " journal=" << numJournal
              << " missing=" << missing << " unreported=" << unreported << " partial=" << lines.partial.size() << std::endl;

    juce::Logger::setCurrentLogger (nullptr);
    return missing == 0 && lines.partial.empty() ? 0 : 1;
}
