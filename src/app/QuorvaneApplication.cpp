#include "app/QuorvaneApplication.h"

#include "results/files/LogFileTrimmer.h"
#include "results/settings/SettingsFile.h"

QuorvaneApplication::QuorvaneApplication() = default;

QuorvaneApplication::~QuorvaneApplication()
{
    deviceOpener.reset();
    deviceManager.removeAudioCallback (&sweepTester);

    // The window's pages show the results: they go first, then the session that stores them.
    mainWindow.reset();
    session.reset();
    resultsLog.reset();
}

QuorvaneApplication& QuorvaneApplication::getApp()
{
    auto* app = dynamic_cast<QuorvaneApplication*> (juce::JUCEApplicationBase::getInstance());
    jassert (app != nullptr);
    return *app;
}

juce::PropertiesFile::Options QuorvaneApplication::settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = ProductIdentity::getName();
    options.filenameSuffix = ".settings";
#if JUCE_LINUX || JUCE_BSD
    // On Linux the framework takes the folder relative to the home folder; keep the settings
    // beside the debug log, the archive and the results file.
    options.folderName = ProductIdentity::getFolder().getRelativePathFrom (juce::File ("~"));
#else
    options.folderName = ProductIdentity::getName();
#endif
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

void QuorvaneApplication::openDebugLog()
{
    const auto file = ProductIdentity::getFolder().getChildFile (ProductIdentity::getName() + " application log.txt");

    // Trimmed whole or not at all, and through a link: the framework's own trim (skipped
    // with -1) renames a partly written copy over the log on a full disk.
    const auto trimmed = LogFileTrimmer::keepTail (file, 10 * 1024 * 1024);
    logger = std::make_unique<juce::FileLogger> (file, ProductIdentity::getWelcomeLine(), -1);
    juce::Logger::setCurrentLogger (logger.get());

    if (trimmed.failed())
        juce::Logger::writeToLog ("Debug log could not be trimmed: " + trimmed.getErrorMessage());
}

ResultsLog& QuorvaneApplication::getResultsLog()
{
    if (resultsLog == nullptr)
        resultsLog = std::make_unique<ResultsLog>();

    return *resultsLog;
}

MeasurementSession& QuorvaneApplication::getSession()
{
    if (session == nullptr)
        session = std::make_unique<MeasurementSession> (sweepTester, deviceManager, &getResultsLog());

    return *session;
}

PageServices QuorvaneApplication::getPageServices()
{
    auto& results = getResultsLog();
    return { deviceManager, sweepTester, deviceRecovery, getSession(), results, desktopOpener, zoom };
}

void QuorvaneApplication::openMainWindow()
{
    mainWindow = std::make_unique<MainWindow> (*appProperties.getUserSettings(), getPageServices());
}

void QuorvaneApplication::configureSettings()
{
    // The framework's parser must never see a damaged or hostile settings file: one is
    // set aside (with a line in the debug log) and the application starts on its defaults.
    SettingsFile::setAsideIfUnreadable (settingsOptions().getDefaultFile());
    appProperties.setStorageParameters (settingsOptions());
}

void QuorvaneApplication::initialise (const juce::String&)
{
    openDebugLog();
    configureSettings();

    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    openMainWindow();

    // The device opens on this thread once the window has been painted: the framework puts a new
    // window back where it first placed it at its first paint, so a device opening before that
    // would hold the paint back and undo a move or resize made meanwhile. A window that is not
    // painted (hidden, say) still gets its device. The application may be shut down, or gone,
    // before either fires: then no device is opened.
    const auto launch = [self = juce::WeakReference<QuorvaneApplication> (this)] {
        if (auto* app = self.get())
            if (app->mainWindow != nullptr && app->deviceOpener == nullptr)
                app->launchDeviceSetUp();
    };
    mainWindow->onFirstPaint = launch;
    juce::Timer::callAfterDelay (1000, launch);
}

void QuorvaneApplication::launchDeviceSetUp()
{
    deviceOpener = std::make_unique<InitialDeviceOpener> (deviceManager, [this] (const DeviceStartupOutcome& outcome) {
        deviceSetUpFinished (outcome);
    });
    deviceOpener->start();
}

void QuorvaneApplication::deviceSetUpFinished (const DeviceStartupOutcome& outcome)
{
    deviceManager.addAudioCallback (&sweepTester);

    // Where it runs, so that a result can be compared across machines.
    for (auto& line : outcome.logLines (deviceManager))
        juce::Logger::writeToLog (line);

    if (mainWindow != nullptr)
    {
        mainWindow->rebuildDeviceSelector();
        mainWindow->showDeviceStartupProblem (outcome.problem);
    }
}

void QuorvaneApplication::shutdown()
{
    // A quit while the device's ports still connect ends the start-up where it is.
    deviceOpener.reset();
    mainWindow.reset();
    session.reset();
    resultsLog.reset();

    if (juce::Logger::getCurrentLogger() != nullptr)
    {
        juce::Logger::writeToLog ("Shutting down app");
        juce::Logger::writeToLog (juce::String::repeatedString ("*", 58) + "\n\n");
    }

    juce::Logger::setCurrentLogger (nullptr);
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
