#include "results/ResultFiles.h"

namespace
{
const char* const folderName = "Quorvane";
const juce::String productName (JUCE_APPLICATION_NAME_STRING);
const juce::String productVersion (JUCE_APPLICATION_VERSION_STRING);
} // namespace

juce::File ResultFiles::getFolder()
{
    return juce::FileLogger::getSystemLogFileFolder().getChildFile (folderName);
}

juce::File ResultFiles::getResultsFile()
{
    return getFolder().getChildFile (productName + " measurements log.txt");
}

std::unique_ptr<ResultsFile> ResultFiles::openResultsFile()
{
    return std::make_unique<ResultsFile> (getResultsFile(), productName + " " + productVersion, maxInitialResultsFileSize);
}

juce::File ResultFiles::getExportFile (juce::Time time)
{
    const auto name = time.formatted (productName + " Results %Y%m%d_%H%M.csv");
    return getFolder().getChildFile (juce::File::createLegalFileName (name));
}

bool ResultFiles::writeExportFile (const juce::File& file, const juce::String& csvText)
{
    return file.replaceWithText (csvText, false, false, "\r\n");
}

bool ResultFiles::emptyFile (const juce::File& file)
{
    return file.replaceWithText ({});
}
