// The monitor on the main page, on the stand-in driver with a real loop: "Monitor" puts it in
// the place of the device settings, "Start monitor" runs it through the session, the page's plot
// shows every run, the jump the loop makes and the invalid run it misses, with the figures under
// it; "Stop series" ends it, "Device settings" brings the settings back.
#include "MainPageTestEnvironment.h"

namespace
{
class MainTabMonitorTest : public MainTabTestEnvironment
{
protected:
    void setLoop (bool enabled, int delay)
    {
        TestLoopback loop;
        loop.enabled = enabled;
        loop.delaySamples = delay;
        deviceType->setLoopback (loop);
    }
};

struct ResultCounter : MeasurementSession::Listener
{
    void resultArrived (const RtlResult&, std::shared_ptr<const CorrelationTrace>) override
    {
        ++count;
        if (onResult)
            onResult (count);
    }
    int count = 0;
    std::function<void (int)> onResult;
};
} // namespace

TEST_F (MainTabMonitorTest, TheMonitorsPlotShowsItsRunsJumpAndInvalidRunWithTheFiguresOnThePage)
{
    TestDeviceSettings settings;
    settings.speed = 8.0;
    deviceType = addTestDeviceType (settings);
    openTestDevice (48000.0, 256);
    deviceManager().addAudioCallback (&app().sweepTester); // as the application does once a device is open
    tab->rebuildDeviceSelector();
    setLoop (true, 300);

    // "Monitor" shows the monitor where the device settings were.
    EXPECT_FALSE (tab->isShowingMonitor());
    EXPECT_TRUE (tab->getMonitorButton().isVisible());
    tab->getMonitorButton().triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([this] { return tab->isShowingMonitor(); }, 2000));
    EXPECT_FALSE (tab->getDeviceSelector()->isVisible());
    EXPECT_FALSE (tab->getCorrelationPlot().isVisible());
    auto& panel = tab->getMonitorPanel();
    auto& plot = panel.getPlot();
    EXPECT_EQ (tab->getComponentAt (tab->getLocalArea (&plot, plot.getLocalBounds()).getCentre()), &plot);
    EXPECT_EQ (plot.getJumpsText(), "Jumps: 0");

    // Once a second until stopped; the loop grows by two samples after the second run, misses the
    // fourth, and the stop comes after the fifth.
    MonitorSettings monitor;
    monitor.intervalSeconds = 1.0;
    monitor.durationSeconds = 0.0;
    panel.setSettings (monitor);
    EXPECT_EQ (panel.getIntervalBox().getText(), "1 s");
    EXPECT_EQ (panel.getDurationBox().getText(), "until stopped");

    ResultCounter counter;
    counter.onResult = [this] (int n) {
        if (n == 2)
            setLoop (true, 302);
        if (n == 3)
            setLoop (false, 302);
        if (n == 4)
            setLoop (true, 302);
        if (n == 5)
            juce::MessageManager::callAsync ([this] { tab->getProgressOverlay()->getStopSeriesButton().triggerClick(); });
    };
    app().getSession().addListener (&counter);
    panel.getStartButton().triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([this] { return tab->isBlocked(); }, 2000));
    EXPECT_TRUE (tab->getProgressOverlay()->getStopSeriesButton().isVisible());
    EXPECT_TRUE (tab->getProgressOverlay()->getProgressText().contains ("run 1")) << tab->getProgressOverlay()->getProgressText();
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! app().getSession().isRunning(); }, 60000));
    app().getSession().removeListener (&counter);
    EXPECT_FALSE (tab->isBlocked());

    // The page's plot, as the page shows it.
    EXPECT_EQ (plot.getMonitor().getNumRuns(), 5);
    EXPECT_EQ (plot.getRunsText(), "5 runs, 4 valid");
    EXPECT_EQ (plot.getNumInvalidMarks(), 1);
    ASSERT_EQ (plot.getJumpLabels().size(), 1) << plot.getJumpLabels().joinIntoString ("; ");
    EXPECT_TRUE (plot.getJumpLabels()[0].startsWith ("+2.00 samples at ")) << plot.getJumpLabels()[0];
    EXPECT_EQ (plot.getJumpsText(), "Jumps: 1");
    EXPECT_EQ (plot.getSpreadText(), "Spread: min 300.00, max 302.00, mean 301.00, sd 1.155 samples");
    EXPECT_TRUE (plot.getDriftText().startsWith ("Drift: 0.0")) << plot.getDriftText();
    EXPECT_EQ (app().getResultsLog().getTableData().getNumResults(), 5) << "every run is in the log";

    // The page on the window's page colour, as the tabs show it.
    juce::Image page (juce::Image::RGB, tab->getWidth(), tab->getHeight(), true);
    {
        juce::Graphics g (page);
        g.fillAll (juce::Colour (0xff303030));
        tab->paintEntireComponent (g, false);
    }
    if (const auto* folder = std::getenv ("QUORVANE_SCREENSHOT_DIR"))
    {
        juce::FileOutputStream stream (juce::File (folder).getChildFile ("main-page-monitor.png"));
        stream.setPosition (0);
        stream.truncate();
        juce::PNGImageFormat().writeImageToStream (page, stream);
    }

    // The dashed line of the jump, from the page's own pixels.
    const auto area = MonitorPlot::plotAreaFor (plot.getLocalBounds().toFloat());
    const auto x = juce::roundToInt (plot.xForSeconds (plot.getMonitor().getJumps()[0].seconds, area));
    const auto onPage = tab->getLocalPoint (&plot, juce::Point<int> (x, juce::roundToInt (area.getCentreY())));
    int white = 0;
    for (int y = onPage.y - 20; y < onPage.y + 20; ++y)
    {
        auto brightest = 0.0f;
        for (int dx = -1; dx <= 1; ++dx)
            brightest = juce::jmax (brightest, page.getPixelAt (onPage.x + dx, y).getBrightness());
        white += brightest > 0.6f ? 1 : 0;
    }
    EXPECT_GT (white, 10);

    // "Device settings" brings them back.
    panel.getCloseButton().triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! tab->isShowingMonitor(); }, 2000));
    EXPECT_TRUE (tab->getDeviceSelector()->isVisible());
    EXPECT_TRUE (tab->getMonitorButton().isVisible());
    deviceManager().removeAudioCallback (&app().sweepTester);
}

TEST_F (MainTabMonitorTest, TheMatrixShowsEveryOutputAgainstEveryInputWithItsNotesOnThePage)
{
    TestDeviceSettings settings;
    settings.speed = 8.0;
    deviceType = addTestDeviceType (settings);
    openTestDevice (48000.0, 256, 0b11, 0b11);
    deviceManager().addAudioCallback (&app().sweepTester);
    tab->rebuildDeviceSelector();

    // Output 1 into both inputs, into input 2 three samples later and inverted.
    TestLoopback loop;
    loop.enabled = true;
    loop.delaySamples = 300;
    loop.extraDelayOfInput = { 0, 3 };
    loop.invertedInputs.setBit (1);
    deviceType->setLoopback (loop);

    tab->getMonitorButton().triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([this] { return tab->isShowingMonitor(); }, 2000));
    auto& panel = tab->getMonitorPanel();
    EXPECT_FALSE (panel.isShowingMatrix());
    panel.getMatrixButton().triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([this] { return app().getSession().isRunning(); }, 2000));
    EXPECT_TRUE (panel.isShowingMatrix());
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! app().getSession().isRunning(); }, 30000));
    deviceManager().removeAudioCallback (&app().sweepTester);

    const auto lines = panel.getMatrixView().getLines();
    EXPECT_EQ (lines[0], "Output \\ Input  Input 1          Input 2") << lines.joinIntoString ("\n");
    EXPECT_EQ (lines[1], "Output 1        300.00 (0.0 dB)  303.00 (0.0 dB) inv");
    EXPECT_EQ (lines[2], "Output 2        --               --");
    EXPECT_TRUE (lines.contains ("  Output 1: Input 1"));
    EXPECT_TRUE (lines.contains ("  Output 1 -> Input 2: polarity inverted"));
    EXPECT_EQ (app().getResultsLog().getTableData().getNumResults(), 2) << "a result per output";

    juce::Image page (juce::Image::RGB, tab->getWidth(), tab->getHeight(), true);
    {
        juce::Graphics g (page);
        g.fillAll (juce::Colour (0xff303030));
        tab->paintEntireComponent (g, false);
    }
    if (const auto* folder = std::getenv ("QUORVANE_SCREENSHOT_DIR"))
    {
        juce::FileOutputStream stream (juce::File (folder).getChildFile ("main-page-matrix.png"));
        stream.setPosition (0);
        stream.truncate();
        juce::PNGImageFormat().writeImageToStream (page, stream);
    }

    // The notes in their colour, in the view's lower part.
    auto& view = panel.getMatrixView();
    const auto area = tab->getLocalArea (&view, view.getLocalBounds());
    int noteColoured = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = page.getPixelAt (x, y);
            noteColoured += p.getRed() > 200 && p.getGreen() > 170 && p.getBlue() < 140 ? 1 : 0;
        }
    EXPECT_GT (noteColoured, 100);

    // "Start monitor" brings the plot back.
    panel.showMatrix (false);
    EXPECT_TRUE (panel.getPlot().isVisible());
}

TEST_F (MainTabMonitorTest, AnInputAndAnOutputOfTwoDevicesAreNamedBeforeTheFirstMeasurementOncePerPair)
{
    TestDeviceSettings settings;
    settings.deviceNames = { "Player", "Recorder" };
    settings.separateInputsAndOutputs = true;
    settings.speed = 8.0;
    deviceType = addTestDeviceType (settings);
    openTestDevice (48000.0, 256);
    auto setup = deviceManager().getAudioDeviceSetup();
    setup.inputDeviceName = "Recorder";
    setup.outputDeviceName = "Player";
    ASSERT_TRUE (deviceManager().setAudioDeviceSetup (setup, true).isEmpty());
    tab->rebuildDeviceSelector();

    std::vector<ResultAlert> shown;
    tab->showAlert = [&shown] (const ResultAlert& a) { shown.push_back (a); };

    tab->measure();
    ASSERT_FALSE (shown.empty());
    EXPECT_EQ (shown[0].title, "Two devices, two clocks");
    EXPECT_EQ (shown[0].message, "The input and output are different devices; their clocks can drift apart: use Monitor to see how fast");
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! app().getSession().isRunning(); }, 20000));

    // Said once for the pair: the next measurement goes ahead without it.
    const auto before = shown.size();
    tab->measure();
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! app().getSession().isRunning(); }, 20000));
    for (auto i = before; i < shown.size(); ++i)
        EXPECT_NE (shown[i].title, "Two devices, two clocks");
}
