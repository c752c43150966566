/*
 * Checks the atomic file writer through direct calls and through the log table's archive saves.
 * Writes follow chains of symbolic links to the real file and keep its permission bits, entries
 * that are not regular files are refused and left unchanged, writeNew refuses a file that already
 * exists, and a full or read-only disk keeps the old content. A write can also be split into
 * prepare, which builds a temporary file beside the target, and then commit or discard. Several
 * tests check afterwards that no hidden temporary file was left behind, and one runs this
 * executable again under strace to see the order of its syncs and rename.
 */
#include "ResultTestTools.h"

#include "ChildProgram.h"
#include "ScopedTmpfs.h"
#include "results/files/AtomicFileWriter.h"

#include <sys/stat.h>
#include <unistd.h>

namespace
{
class AtomicFileWriterTest : public testing::Test
{
protected:
    TemporaryHome home;
    // Each test works in its own subfolder of the temporary home, created in SetUp.
    juce::File folder = home.getHome().getChildFile ("files");

    void SetUp() override { folder.createDirectory(); }

    static std::string bytesOf (const juce::File& f)
    {
        juce::MemoryBlock block;
        f.loadFileAsData (block);
        // Raw bytes rather than text, so the comparisons catch any changed or added byte.
        return std::string (static_cast<const char*> (block.getData()), block.getSize());
    }

    static juce::Result write (const juce::File& f, const std::string& text) { return AtomicFileWriter::write (f, text.data(), text.size()); }

    // lstat describes a link itself and stat what it leads to; a failed call is reported, but a
    // zeroed struct is still returned so the test goes on.
    static struct stat statOf (const juce::File& f, bool followLinks = true)
    {
        struct stat info
        {
        };
        const auto path = f.getFullPathName().toRawUTF8();
        EXPECT_EQ (followLinks ? ::stat (path, &info) : ::lstat (path, &info), 0) << f.getFullPathName();
        return info;
    }

    static bool isLink (const juce::File& f) { return S_ISLNK (statOf (f, false).st_mode); }
};
} // namespace

TEST_F (AtomicFileWriterTest, AnArchiveReachedThroughALinkIsWrittenWhereItLeadsAndKeepsItsMode)
{
    // The user keeps the archive on another disk and links it into the application's folder,
    // readable by nobody else.
    const auto elsewhere = folder.getChildFile ("synced/archive.xml");
    elsewhere.getParentDirectory().createDirectory();
    ASSERT_TRUE (elsewhere.create());
    ASSERT_EQ (::chmod (elsewhere.getFullPathName().toRawUTF8(), 0600), 0);

    const auto archive = home.getConfigFolder().getChildFile ("Log table data archive.xml");
    archive.getParentDirectory().createDirectory();
    // The relative target is resolved from the config folder, so it reaches the synced file only
    // because that folder lies two levels below home.
    ASSERT_EQ (::symlink ("../../files/synced/archive.xml", archive.getFullPathName().toRawUTF8()), 0);

    {
        // The inner block ends the table's life before the files are checked.
        LogTableData data (archive);
        data.addResult (makeFullResult());
        EXPECT_TRUE (data.getLastSaveError().isEmpty()) << data.getLastSaveError();
    }

    EXPECT_TRUE (isLink (archive));
    // The save kept the 0600 mode set above instead of giving the file new permission bits.
    EXPECT_EQ (statOf (elsewhere).st_mode & 07777, 0600u);
    EXPECT_EQ (LogTableData (elsewhere).getNumResults(), 1);
    EXPECT_EQ (LogTableData (archive).getNumResults(), 1);

    // Nothing was left beside the link or beside the file.
    EXPECT_EQ (archive.getParentDirectory().findChildFiles (juce::File::findFiles, false, ".*").size(), 0);
    EXPECT_EQ (elsewhere.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*").size(), 1);
}

TEST_F (AtomicFileWriterTest, LinksAreFollowedToTheirEndAndWhatIsNotAFileIsRefused)
{
    const auto target = folder.getChildFile ("target.txt");
    const auto link = [&] (const char* name, const char* to) {
        const auto f = folder.getChildFile (name);
        EXPECT_EQ (::symlink (to, f.getFullPathName().toRawUTF8()), 0);
        return f;
    };

    // A chain of links, relative and absolute, ending at a file that does not exist yet.
    const auto first = link ("first", "second");
    link ("second", target.getFullPathName().toRawUTF8());
    EXPECT_EQ (AtomicFileWriter::resolveLinks (first), target);

    ASSERT_TRUE (write (first, "through two links").wasOk());
    EXPECT_EQ (bytesOf (target), "through two links");
    // Both links stay links: the content went to the target, and neither link was replaced by a
    // regular file.
    EXPECT_TRUE (isLink (first));
    EXPECT_TRUE (isLink (folder.getChildFile ("second")));

    // A loop of links, a folder, a FIFO and a device are refused, and left as they were.
    const auto loop = link ("loop-a", "loop-b");
    link ("loop-b", "loop-a");
    const auto fifo = folder.getChildFile ("fifo");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0644), 0);
    // The device case is a link to /dev/null, so the refusal comes after the link is followed.
    const auto device = link ("device", "/dev/null");
    const auto subfolder = folder.getChildFile ("folder");
    ASSERT_TRUE (subfolder.createDirectory());

    for (const auto& refused : { loop, fifo, device, subfolder })
    {
        SCOPED_TRACE (refused.getFileName());
        // Comparing inode and mode through lstat shows nothing was renamed over the entry and its
        // type did not change.
        const auto before = statOf (refused, false);
        const auto written = write (refused, "x");
        EXPECT_TRUE (written.failed());
        const auto after = statOf (refused, false);
        EXPECT_EQ (after.st_ino, before.st_ino);
        EXPECT_EQ (after.st_mode, before.st_mode);
    }

    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, ".*").size(), 0);
}

TEST_F (AtomicFileWriterTest, WriteNewLeavesAnExistingFileAlone)
{
    const auto file = folder.getChildFile ("export.csv");
    bool existed = true;
    // existed starts as true, so the false after the first call shows that writeNew sets it.
    ASSERT_TRUE (AtomicFileWriter::writeNew (file, "first", 5, existed).wasOk());
    EXPECT_FALSE (existed);

    // The second call fails, reports that the file existed, keeps "first" and leaves no extra
    // file.
    EXPECT_TRUE (AtomicFileWriter::writeNew (file, "second", 6, existed).failed());
    EXPECT_TRUE (existed);
    EXPECT_EQ (bytesOf (file), "first");
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST_F (AtomicFileWriterTest, AFullOrReadOnlyDiskLeavesTheOldFileAndNoTemporaryFile)
{
    // A 128 KiB tmpfs gives a disk that can really fill up; mounting one needs root, so without it
    // the test stops here.
    ScopedTmpfs disk (128 * 1024);
    ASSERT_TRUE (disk.isMounted()) << "mounting a tmpfs needs root";
    const auto file = disk.getFolder().getChildFile ("data.txt");
    ASSERT_TRUE (write (file, "old content").wasOk());

    // With about 8 KiB left, the 64 KiB write cannot fit. The filler is deleted afterwards so the
    // read-only case fails for its own reason and not for lack of space.
    const auto filler = disk.fillUntilFree (8 * 1024);
    const std::string large (64 * 1024, 'n');
    const auto full = write (file, large);
    EXPECT_TRUE (full.getErrorMessage().containsIgnoreCase ("space")) << full.getErrorMessage();
    EXPECT_EQ (bytesOf (file), "old content");
    EXPECT_EQ (disk.getFolder().findChildFiles (juce::File::findFiles, false, ".*").size(), 0);
    ASSERT_TRUE (filler.deleteFile());

    ASSERT_TRUE (disk.setReadOnly (true));
    const auto readOnly = write (file, "new");
    EXPECT_TRUE (readOnly.getErrorMessage().containsIgnoreCase ("read-only")) << readOnly.getErrorMessage();
    EXPECT_EQ (bytesOf (file), "old content");
    ASSERT_TRUE (disk.setReadOnly (false));
}

// The order of the system calls of an archive's save, as the kernel saw them: the content is
// synced before the rename, and the folder after it. Without the folder's sync a power loss can
// bring back the old archive after the save was reported done. The save runs in a child of this
// test program under strace (the test below, which does nothing on its own).
TEST_F (AtomicFileWriterTest, TheFileIsSyncedBeforeTheRenameAndTheFolderAfterIt)
{
    const auto file = folder.getChildFile ("traced.xml");
    const auto trace = folder.getChildFile ("strace.txt");
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);

    // strace follows forks (-f), writes its log to the trace file and records only opens, syncs
    // and renames; the environment variable gives the child the path to save to, and the gtest
    // filter runs only WritesOnce.
    const auto run = ChildProgram::run ({ "strace", "-f", "-qq", "-o", trace.getFullPathName(), "-e",
                                          "trace=openat,fsync,fdatasync,rename,renameat,renameat2", self.getFullPathName(),
                                          "--gtest_filter=AtomicFileWriterTraced.WritesOnce" },
                                        { "QUORVANE_TRACED_WRITE=" + file.getFullPathName() });
    ASSERT_EQ (run.exitStatus, 0) << run.out << run.err;
    ASSERT_EQ (LogTableData (file).getNumResults(), 1);

    auto lines = juce::StringArray::fromLines (trace.loadFileAsString());
    const auto lineWith = [&] (std::function<bool (const juce::String&)> matches, int from = 0) {
        for (int i = from; i < lines.size(); ++i)
            if (matches (lines[i]))
                return i;
        return -1;
    };
    // The descriptor is the number after the last "= ", the call's return value: an openat line
    // ending in "= 5" leads to a search for "fsync(5)".
    const auto descriptorOf = [] (const juce::String& openLine) { return openLine.fromLastOccurrenceOf ("= ", false, false).getIntValue(); };

    const auto openTemporary = lineWith ([] (auto& l) { return l.contains ("openat(") && l.contains ("/.traced_temp") && l.contains ("O_CREAT"); });
    ASSERT_GE (openTemporary, 0) << trace.loadFileAsString();
    // The search starts at the open, so an earlier use of the same descriptor number cannot match.
    const auto syncTemporary = lineWith ([&] (auto& l) { return l.contains ("fsync(" + juce::String (descriptorOf (lines[openTemporary])) + ")"); }, openTemporary);
    // Only a successful rename of the hidden temporary onto traced.xml counts.
    const auto rename = lineWith ([] (auto& l) { return l.contains ("rename") && l.contains ("/.traced_temp") && l.contains ("/traced.xml\"") && l.endsWith ("= 0"); });
    // Searching from the rename on means a folder open before it cannot satisfy the check.
    const auto openFolder = lineWith ([&] (auto& l) { return l.contains ("openat(") && l.contains ("\"" + folder.getFullPathName() + "\"") && l.contains ("O_DIRECTORY"); }, rename);
    ASSERT_GE (openFolder, 0) << trace.loadFileAsString();
    const auto syncFolder = lineWith ([&] (auto& l) { return l.contains ("fsync(" + juce::String (descriptorOf (lines[openFolder])) + ")") && l.endsWith ("= 0"); }, openFolder);

    // A search that found nothing gives -1, which fails these comparisons.
    EXPECT_GT (syncTemporary, openTemporary);
    EXPECT_GT (rename, syncTemporary);
    EXPECT_GT (syncFolder, rename) << trace.loadFileAsString();
}

// Run by the test above, under strace; nothing to do in a normal run.
TEST (AtomicFileWriterTraced, WritesOnce)
{
    // Empty in a normal run, so the test passes without doing anything.
    const auto path = juce::SystemStats::getEnvironmentVariable ("QUORVANE_TRACED_WRITE", {});

    if (path.isEmpty())
        return;

    LogTableData data { juce::File (path) };
    data.addResult (makeFullResult());
    ASSERT_TRUE (data.getLastSaveError().isEmpty());
}

TEST_F (AtomicFileWriterTest, APreparedFileTakesThePlaceOnlyAtCommitAndIsTheJoinedPieces)
{
    const auto file = folder.getChildFile ("archive.xml");
    ASSERT_TRUE (file.replaceWithText ("old"));

    // Small pieces gathered, and one larger than the gathering buffer written as it is.
    const std::string large ((size_t) (3 << 20) / 2, 'L');
    const std::vector<std::string_view> pieces { "<start>", "\r\n", "small", large, "", "<end>\r\n" };
    const auto joined = std::string ("<start>\r\nsmall") + large + "<end>\r\n";

    juce::File prepared;
    ASSERT_TRUE (AtomicFileWriter::prepare (file, pieces, prepared).wasOk());
    EXPECT_TRUE (prepared.existsAsFile());
    // The prepared file sits in the target's own folder, and the target still holds "old" until
    // commit.
    EXPECT_EQ (prepared.getParentDirectory(), folder);
    EXPECT_EQ (file.loadFileAsString(), "old");

    ASSERT_TRUE (AtomicFileWriter::commit (file, prepared).wasOk());
    juce::MemoryBlock content;
    ASSERT_TRUE (file.loadFileAsData (content));
    // A byte comparison, so the CR LF pairs must come through untranslated.
    EXPECT_TRUE (content.getSize() == joined.size() && std::memcmp (content.getData(), joined.data(), joined.size()) == 0);
    EXPECT_FALSE (prepared.exists());

    // One that will not be used is discarded, and the file stays as it is.
    ASSERT_TRUE (AtomicFileWriter::prepare (file, "new", 3, prepared).wasOk());
    AtomicFileWriter::discard (prepared);
    EXPECT_FALSE (prepared.exists());
    // The size still equals the joined content, so discard left the target untouched.
    EXPECT_EQ (file.getSize(), (juce::int64) joined.size());
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, ".*").size(), 0);
}
