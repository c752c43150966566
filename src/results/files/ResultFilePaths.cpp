#include "results/files/ResultFilePaths.h"

#include "results/product/ProductIdentity.h"

juce::File ResultFilePaths::getFolder()
{
    return ProductIdentity::getFolder();
}

juce::File ResultFilePaths::getResultsFile()
{
    return getFolder().getChildFile (ProductIdentity::getName() + " measurements log.txt");
}

std::unique_ptr<MeasurementsResultsFile> ResultFilePaths::openResultsFile()
{
    return openResultsFile (getResultsFile());
}

std::unique_ptr<MeasurementsResultsFile> ResultFilePaths::openResultsFile (const juce::File& file)
{
    return std::make_unique<MeasurementsResultsFile> (file, ProductIdentity::getWelcomeLine(), maxInitialResultsFileSize);
}

juce::File ResultFilePaths::getExportFile (juce::Time time)
{
    const auto name = time.formatted (ProductIdentity::getName() + " Results %Y%m%d_%H%M.csv");
    return getFolder().getChildFile (juce::File::createLegalFileName (name));
}

bool ResultFilePaths::writeExportFile (const juce::File& file, const juce::String& csvText)
{
    return file.replaceWithText (csvText, false, false, "\r\n");
}

bool ResultFilePaths::emptyFile (const juce::File& file)
{
    return file.replaceWithText ({});
}
