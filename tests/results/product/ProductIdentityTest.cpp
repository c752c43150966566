/*
 * Checks that the product name, version and welcome line come from the project's version macro,
 * and that the results log, the archive and the application folder all resolve to the same folder
 * under the home directory.
 */
#include "ResultTestTools.h"

#include "results/files/ResultFilePaths.h"
#include "results/product/ProductIdentity.h"

TEST (ProductIdentity, NameAndVersionComeFromTheProject)
{
    EXPECT_EQ (ProductIdentity::getName(), "Quorvane");
    EXPECT_EQ (ProductIdentity::getVersion(), QUORVANE_PROJECT_VERSION);
    EXPECT_EQ (ProductIdentity::getWelcomeLine(), juce::String ("Quorvane ") + QUORVANE_PROJECT_VERSION);
}

TEST (ProductIdentity, EveryFileOfTheApplicationIsInOneFolder)
{
    TemporaryHome home;
    // The folder is .config plus the product name under the temporary home, so it moves with the
    // home set up by the test.
    EXPECT_EQ (ProductIdentity::getFolder(), home.getHome().getChildFile (".config/Quorvane"));
    EXPECT_EQ (ResultFilePaths::getFolder(), ProductIdentity::getFolder());
    EXPECT_EQ (ResultFilePaths::getResultsFile().getParentDirectory(), ProductIdentity::getFolder());
    EXPECT_EQ (LogTableData::getDefaultArchiveFile().getParentDirectory(), ProductIdentity::getFolder());
}
