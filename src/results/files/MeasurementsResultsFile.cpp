/*
 * Keeps the results text file. The constructor may trim the file, then appends a start banner, and
 * records both outcomes. appendLine adds one CR LF line per call: it opens the file, appends and
 * closes it each time. A line that is only partly written is cut back.
 */
#include "results/files/MeasurementsResultsFile.h"

#include "results/files/LogFileTrimmer.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
juce::Result failure (const char* what)
{
    return juce::Result::fail (juce::String (what) + ": " + juce::String (std::strerror (errno)));
}
} // namespace

MeasurementsResultsFile::MeasurementsResultsFile (const juce::File& f, const juce::String& welcome, juce::int64 maxInitialSize) : file (f)
{
    // A size of zero or less skips trimming, and trimResult keeps its default ok.
    if (maxInitialSize > 0)
        trimResult = LogFileTrimmer::keepTail (file, maxInitialSize);

    const juce::String newLine ("\r\n");
    // The leading CR LF leaves a blank line between the previous run's last line and the row of 58
    // asterisks.
    startResult = appendLine (newLine + juce::String::repeatedString ("*", 58) + newLine + welcome + newLine
                              + "Log started: " + juce::Time::getCurrentTime().toString (true, true) + newLine);
}

juce::Result MeasurementsResultsFile::appendLine (const juce::String& text)
{
    // The folder is created again on every call, so a folder removed while the program runs comes
    // back.
    const auto folder = file.getParentDirectory().createDirectory();

    if (folder.failed())
        return folder;

    const auto line = (text + "\r\n").toStdString();
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);

    if (fd < 0)
        return failure ("cannot open the file");

    struct stat info
    {
    };

    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        return juce::Result::fail ("it is not a regular file");
    }

    // The size before writing is the point a failed write cuts the file back to.
    const auto start = info.st_size;
    size_t written = 0;
    auto result = juce::Result::ok();

    while (written < line.size())
    {
        const auto n = ::write (fd, line.data() + written, line.size() - written);

        if (n < 0 && errno == EINTR)
            continue;

        if (n <= 0)
        {
            result = failure ("cannot write the file");
            break;
        }

        written += (size_t) n;
    }

    // A cut line is taken back; shrinking a file works even on a full disk.
    if (result.failed() && written > 0)
        (void) ::ftruncate (fd, start);

    // A failing close can mean written data never reached the file, so the line is reported as
    // failed and cut back by path, since the descriptor is gone.
    if (::close (fd) != 0 && result.wasOk())
    {
        result = failure ("cannot write the file");
        (void) ::truncate (file.getFullPathName().toRawUTF8(), start);
    }

    return result;
}
