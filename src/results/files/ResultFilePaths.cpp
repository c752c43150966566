/*
 * Names the results file and the export files inside the product folder. Opens the results file
 * with the product's welcome line and size limit. Writes each export as a new file that never
 * replaces one already there.
 */
#include "results/files/ResultFilePaths.h"

#include "results/files/AtomicFileWriter.h"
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
    // The time fills the strftime-style fields of the name, and createLegalFileName then removes
    // characters a file name cannot hold.
    const auto name = time.formatted (ProductIdentity::getName() + " Results %Y%m%d_%H%M.csv");
    return getFolder().getChildFile (juce::File::createLegalFileName (name));
}

juce::Result ResultFilePaths::writeExportFile (juce::Time time, const juce::String& csvText, juce::File& written)
{
    const auto first = getExportFile (time);
    const auto bytes = AtomicFileWriter::textBytes (csvText, true);
    written = first;

    // The name is taken only if free at the moment the file is put in place, so an export made
    // meanwhile by anything else is not replaced either.
    for (int n = 2; n < 10000; ++n)
    {
        bool existed = false;
        // Through existed, writeNew reports whether the name was taken; only then is another name
        // tried, so any other failure is returned at once.
        const auto result = AtomicFileWriter::writeNew (written, bytes.data(), bytes.size(), existed);

        if (! existed)
            return result;

        // The next name keeps the extension: "X.csv" becomes "X (2).csv", then "X (3).csv".
        written = first.getSiblingFile (first.getFileNameWithoutExtension() + " (" + juce::String (n) + ")" + first.getFileExtension());
    }

    written = first;
    return juce::Result::fail ("every name for an export of this minute is taken");
}

bool ResultFilePaths::emptyFile (const juce::File& file)
{
    return AtomicFileWriter::write (file, nullptr, 0).wasOk();
}
