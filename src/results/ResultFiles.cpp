/*
 * Names the files results go to, all in the product's folder: the running measurements log and
 * timestamped CSV exports.
 */
#include "results/ResultFiles.h"

#include "results/ProductIdentity.h"

juce::File ResultFiles::getFolder()
{
    return ProductIdentity::getFolder();
}

juce::File ResultFiles::getResultsFile()
{
    return getFolder().getChildFile (ProductIdentity::getName() + " measurements log.txt");
}

std::unique_ptr<ResultsFile> ResultFiles::openResultsFile()
{
    return openResultsFile (getResultsFile());
}

std::unique_ptr<ResultsFile> ResultFiles::openResultsFile (const juce::File& file)
{
    return std::make_unique<ResultsFile> (file, ProductIdentity::getWelcomeLine(), maxInitialResultsFileSize);
}

juce::File ResultFiles::getExportFile (juce::Time time)
{
    // The stamp has minute resolution, so a second export in the same minute gets the same name
    // and replaces the first.
    const auto name = time.formatted (ProductIdentity::getName() + " Results %Y%m%d_%H%M.csv");
    return getFolder().getChildFile (juce::File::createLegalFileName (name));
}

bool ResultFiles::writeExportFile (const juce::File& file, const juce::String& csvText)
{
    // The file is written as 8-bit text without a byte-order mark, with every line ending turned
    // into CR LF.
    return file.replaceWithText (csvText, false, false, "\r\n");
}

bool ResultFiles::emptyFile (const juce::File& file)
{
    return file.replaceWithText ({});
}
