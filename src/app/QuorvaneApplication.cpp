#include "app/QuorvaneApplication.h"

#include "app/DeviceStartupChoice.h"
#include "results/files/LogFileTrimmer.h"
#include "results/settings/SettingsFile.h"

QuorvaneApplication::QuorvaneApplication() = default;

QuorvaneApplication::~QuorvaneApplication()
{
    // A quit during start-up may arrive while the set-up thread still opens the device.
    waitForDeviceSetUp();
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

    // The application may be shut down, or gone, before the timer fires: then no device is opened.
    juce::Timer::callAfterDelay (10, [self = juce::WeakReference<QuorvaneApplication> (this)] {
        if (auto* app = self.get())
            if (app->mainWindow != nullptr)
                app->launchDeviceSetUp();
    });

    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    openMainWindow();
}

void QuorvaneApplication::launchDeviceSetUp()
{
    waitForDeviceSetUp();
    deviceSetUpThread = std::thread ([this] { setUpAudioDevice(); });
}

void QuorvaneApplication::waitForDeviceSetUp()
{
    if (deviceSetUpThread.joinable())
        deviceSetUpThread.join();
}

void QuorvaneApplication::setUpAudioDevice()
{
    const auto outcome = openInitialAudioDevice (deviceManager);
    deviceManager.addAudioCallback (&sweepTester);

    // Where it runs, so that a result can be compared across machines.
    for (auto& line : outcome.logLines (deviceManager))
        juce::Logger::writeToLog (line);

    // The device panel belongs to the message thread. Ask there whether the window still
    // exists: a quit may have deleted it in the meantime (shutdown waits for this thread,
    // but the call itself runs later).
    juce::Timer::callAfterDelay (0, [problem = outcome.problem] {
        if (auto* app = dynamic_cast<QuorvaneApplication*> (juce::JUCEApplicationBase::getInstance()))
            if (app->mainWindow != nullptr)
            {
                app->mainWindow->rebuildDeviceSelector();
                app->mainWindow->showDeviceStartupProblem (problem);
            }
    });
}

void QuorvaneApplication::shutdown()
{
    waitForDeviceSetUp();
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
