/*
 * The Main page starts a measurement or series through the session and shows the latest result,
 * the series statistics and the correlation trace. It also steps the device's sample rate and
 * buffer size, resets or reopens the device, stores a result for comparison, and can swap its
 * right-hand column for the monitor panel. The page starts blocked by an overlay, with a spinner
 * painted every 50 ms, until rebuildDeviceSelector ends initialisation. From then the session's
 * callbacks drive it: runStarted blocks it and times the progress bar, resultArrived shows each
 * result, and seriesEnded unblocks it. The series row, the plot and the problem note are laid out
 * under the lowest visible control of the device settings panel.
 */
#include "gui/MainTab.h"

#include "results/product/ProductIdentity.h"

const char* const MainTab::measureKeysText = "Keys: Space or Return measures, Escape stops a series";

const char* const MainTab::measureTooltip =
    "Use this to make a measurement based on the current device selection and settings - results will be added to the log";

MainTab::MainTab (SweepTester& engineToUse, juce::AudioDeviceManager& deviceManagerToUse, DeviceRecovery& recoveryToUse,
                  MeasurementSession& sessionToUse)
    : engine (engineToUse), deviceManager (deviceManagerToUse), deviceRecovery (recoveryToUse), session (sessionToUse)
{
    measureButton = createButton<juce::TextButton> ("Measure RTL", measureTooltip, [this] { measure(); });

    // Each click passes the toggle's new state to the engine.
    extendedButton = createButton<juce::ToggleButton> (
        "Ext",
        "Extended measurement length from ~0.5 second up to ~5 seconds",
        [this] { engine.setExtendedMode (extendedButton->getToggleState()); });
    extendedButton->setColour (juce::ToggleButton::textColourId, juce::Colours::white);
    extendedButton->setColour (juce::ToggleButton::tickColourId, juce::Colours::white);

    resultPanel = std::make_unique<MostRecentResultPanel>();
    addAndMakeVisible (*resultPanel);

    nextSampleRateButton = createButton<juce::TextButton> (
        "Next sample rate",
        "Use this to reconfigure to the next highest sample rate (note that this may fail if the current buffer size is not supported at the next highest sample rate)",
        [this] { selectNextSampleRate(); });

    nextBufferSizeButton = createButton<juce::TextButton> (
        "Next buffer size",
        "Use this to reconfigure to the next buffer size (does not work for ASIO devices from Steinberg or RME which strictly adhere to the ASIO standard)",
        [this] { selectNextBufferSize(); });

    resetDeviceButton = createButton<juce::TextButton> (
        "Reset audio device",
        "Use this to reset the audio device to defaults",
        [this] { resetAudioDevice(); });

    storeCompareButton = createButton<juce::TextButton> (
        "Store/Compare",
        "Store the current measurement so comparison with future measurements can be shown in tooltips",
        [this] { storeOrClearComparison(); });

    seriesLabel = std::make_unique<juce::Label> ("series", TRANS ("Series:"));
    seriesLabel->setColour (juce::Label::textColourId, juce::Colours::white);
    seriesLabel->setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (*seriesLabel);

    // The lengths side by side: one click, and the choice stays in sight.
    const auto numLengths = (int) std::size (MeasurementSeries::lengths);

    for (int i = 0; i < numLengths; ++i)
    {
        const auto length = MeasurementSeries::lengths[i];
        // Button i stands for lengths[i], and getSeriesLength and setSeriesLength rely on that
        // order. The buttons form one joined strip: the first is connected only on its right, the
        // last only on its left. They share radio group 1, and the length-1 button starts
        // selected.
        auto* button = seriesLengthButtons.add (new juce::TextButton (juce::String (length)));
        button->setClickingTogglesState (true);
        button->setRadioGroupId (1);
        button->setConnectedEdges ((i > 0 ? juce::Button::ConnectedOnLeft : 0) | (i < numLengths - 1 ? juce::Button::ConnectedOnRight : 0));
        button->setTooltip (length == 1 ? TRANS ("\"Measure RTL\" makes one measurement")
                                        : TRANS ("\"Measure RTL\" makes a series of") + " " + juce::String (length) + " "
                                              + TRANS ("measurements back to back and shows the spread of their results; Escape or \"Stop series\" ends it after the measurement under way"));
        button->setToggleState (length == 1, juce::dontSendNotification);
        addAndMakeVisible (button);
    }

    seriesCountLabel = std::make_unique<juce::Label> ("series count");
    seriesCountLabel->setColour (juce::Label::textColourId, juce::Colours::white);
    seriesCountLabel->setFont (13.0f);
    addAndMakeVisible (*seriesCountLabel);

    // Labels here size their text to their height: one line each.
    seriesSamplesLabel = std::make_unique<juce::Label> ("series samples");
    seriesMillisecondsLabel = std::make_unique<juce::Label> ("series milliseconds");

    for (auto* label : { seriesSamplesLabel.get(), seriesMillisecondsLabel.get() })
    {
        label->setColour (juce::Label::textColourId, juce::Colours::white);
        label->setMinimumHorizontalScale (0.8f);
        addAndMakeVisible (*label);
    }

    correlationPlot = std::make_unique<CorrelationPlot>();
    addAndMakeVisible (*correlationPlot);

    deviceProblemNote = std::make_unique<DeviceProblemNote> (deviceManager); // over the plot, shown by itself
    // Added hidden; the note's own visibility check shows it.
    addChildComponent (*deviceProblemNote);

    monitorButton = createButton<juce::TextButton> (
        "Monitor",
        "Measure every few seconds for a while and plot the latency against time: its spread, drift and jumps",
        [this] { showMonitor (true); });

    // Added hidden. Its Start, Matrix and Close callbacks lead back to this page.
    monitorPanel = std::make_unique<MonitorPanel>();
    monitorPanel->onStart = [this] { startMonitor(); };
    monitorPanel->onMatrix = [this] { startMatrix(); };
    monitorPanel->onClose = [this] { showMonitor (false); };
    addChildComponent (*monitorPanel);

    // Lets Space, Return and Escape reach keyPressed when nothing else has focus.
    setWantsKeyboardFocus (true);
    // The page starts blocked with the measure button disabled until rebuildDeviceSelector.
    // Meanwhile the timer drives the spinner.
    setControlsEnabled (false);
    setSize (800, 466);
    startTimer (50);

    deviceManager.addChangeListener (this);
    session.addListener (this);
}

MainTab::~MainTab()
{
    // Both listeners are removed before the members they call into are destroyed.
    session.removeListener (this);
    deviceManager.removeChangeListener (this);
    stopTimer();
}

template <typename ButtonType>
std::unique_ptr<ButtonType> MainTab::createButton (const juce::String& text, const juce::String& tooltip, std::function<void()> onClick)
{
    auto button = std::make_unique<ButtonType>();
    addAndMakeVisible (*button);
    button->setTooltip (TRANS (tooltip));
    button->setButtonText (TRANS (text));
    button->onClick = std::move (onClick);
    return button;
}

// Any earlier selector is removed from the page, then freed when the pointer takes the new one.
// The arguments ask for 1 to 1024 input and output channels, no MIDI input or output choices,
// channels listed singly, and advanced options shown without a button.
void MainTab::rebuildDeviceSelector()
{
    if (deviceSelector != nullptr)
        removeChildComponent (deviceSelector.get());

    deviceSelector = std::make_unique<juce::AudioDeviceSelectorComponent> (deviceManager,
                                                                           1, 1024,
                                                                           1, 1024,
                                                                           false, false, false, false);
    deviceSelector->setItemHeight (20);
    // Its bounds reach below its last control, over the series row: only its controls take clicks.
    deviceSelector->setInterceptsMouseClicks (false, true);
    deviceSelector->resized();
    addAndMakeVisible (*deviceSelector);
    deviceSelector->setVisible (! monitorPanel->isVisible()); // the monitor keeps its place

    // Ends start-up: paint stops drawing the spinner and the spinner timer stops. runStarted
    // restarts the same timer for progress.
    initialising = false;
    stopTimer();

    setControlsEnabled (true);
    // Lays out the new selector and recomputes the rows under its controls.
    resized();
}

// Disabling always creates a new overlay. It replaces any current one, is sized to the page and is
// put in front. Enabling only takes the overlay off the page; the pointer keeps it until the next
// disable replaces it.
void MainTab::setControlsEnabled (bool enabled)
{
    if (! enabled)
    {
        // A plain component is transparent but takes every click on the page.
        busyOverlay = std::make_unique<MeasurementProgressOverlay>();
        busyOverlay->onStopSeries = [this] { stopSeries(); };
        busyOverlay->setBounds (getLocalBounds());
        busyOverlay->setMouseCursor (juce::MouseCursor::WaitCursor);
        addAndMakeVisible (*busyOverlay);
        busyOverlay->toFront (false);
    }
    else if (busyOverlay != nullptr)
    {
        removeChildComponent (busyOverlay.get());
    }

    controlsEnabled = enabled;
    // The measure button also depends on the session, so it goes through updateMeasureButton
    // rather than enabled.
    updateMeasureButton();
    nextSampleRateButton->setEnabled (enabled);
    nextBufferSizeButton->setEnabled (enabled);
    for (auto* button : seriesLengthButtons)
        button->setEnabled (enabled);

    if (deviceSelector != nullptr)
        deviceSelector->setEnabled (enabled);
}

void MainTab::updateMeasureButton()
{
    // An empty reason means the session allows measuring.
    const auto why = session.whyMeasuringIsUnavailable();
    measureButton->setEnabled (controlsEnabled && why.isEmpty());

    // While the page is blocked the overlay hides every tooltip; the reason matters once it is not.
    measureButton->setTooltip (controlsEnabled && why.isNotEmpty() ? why : TRANS (measureTooltip) + "\n\n" + TRANS (measureKeysText));
}

void MainTab::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // A device change can change the session's reason, so the button is rechecked. Other
    // broadcasters are ignored.
    if (source == &deviceManager)
        updateMeasureButton();
}

void MainTab::measurementFinished (RtlResult result, std::shared_ptr<const CorrelationTrace> trace)
{
    // lastResult is what Store/Compare stores. The panel shows it against the stored result only
    // when comparing is on.
    lastResult = std::move (result);
    resultPanel->showResult (lastResult, storedResult, compareWithStored);
    correlationPlot->setTrace (std::move (trace));
    showSeriesStatistics();
}

void MainTab::resultArrived (const RtlResult& result, std::shared_ptr<const CorrelationTrace> trace)
{
    measurementFinished (result, std::move (trace));
}

void MainTab::seriesEnded (const SeriesSummary& summary)
{
    // While still initialising, the timer keeps driving the spinner. Otherwise the progress timer
    // stops.
    if (! initialising)
        stopTimer();

    setControlsEnabled (true);
    showSeriesStatistics();

    if (summary.alert.has_value() && showAlert != nullptr)
        showAlert (*summary.alert);
}

void MainTab::showMonitor (bool shouldShow)
{
    // Set first, because layoutUnderDeviceSettings reads the panel's visibility to decide whether
    // the plot shows.
    monitorPanel->setVisible (shouldShow);

    // The monitor takes the right-hand column: the settings, the series row and the plot.
    for (auto* c : std::initializer_list<juce::Component*> { deviceSelector.get(), seriesLabel.get(), seriesCountLabel.get(),
                                                             seriesSamplesLabel.get(), seriesMillisecondsLabel.get(), monitorButton.get() })
        if (c != nullptr)
            c->setVisible (! shouldShow);

    for (auto* button : seriesLengthButtons)
        button->setVisible (! shouldShow);

    layoutUnderDeviceSettings();
    if (shouldShow)
        monitorPanel->toFront (false);
}

void MainTab::startMatrix()
{
    noteSeparateClocks();
    // On success the view gets the session's matrix and switches to it. On failure an alert
    // appears only when the session gives a reason.
    if (session.measureMatrix())
    {
        monitorPanel->getMatrixView().setMatrix (session.getMatrix());
        monitorPanel->showMatrix (true);
    }
    else if (showAlert != nullptr)
    {
        if (const auto why = session.whyMeasuringIsUnavailable(); why.isNotEmpty())
            showAlert ({ TRANS ("Cannot measure the matrix"), why });
    }
}

void MainTab::matrixUpdated (const LatencyMatrix& matrix)
{
    monitorPanel->getMatrixView().setMatrix (matrix);
}

void MainTab::startMonitor()
{
    noteSeparateClocks();
    // The panel goes back from the matrix to the plot view before the monitor starts.
    monitorPanel->showMatrix (false);

    if (! session.monitor (monitorPanel->getSettings()) && showAlert != nullptr)
    {
        if (const auto why = session.whyMeasuringIsUnavailable(); why.isNotEmpty())
            showAlert ({ TRANS ("Cannot start the monitor"), why });
    }
}

void MainTab::monitorUpdated (const MonitorAnalysis& analysis)
{
    monitorPanel->getPlot().setMonitor (analysis);
}

void MainTab::stopSeries()
{
    // Nothing happens when no run is under way or a stop was already requested, so repeated Escape
    // presses send one request.
    if (! session.isRunning() || session.isStopRequested())
        return;

    session.requestStop();

    if (isBlocked())
        busyOverlay->showStopping();
}

// Falls back to 1 when no length button is toggled.
int MainTab::getSeriesLength() const noexcept
{
    for (int i = 0; i < seriesLengthButtons.size(); ++i)
        if (seriesLengthButtons.getUnchecked (i)->getToggleState())
            return MeasurementSeries::lengths[i];

    return 1;
}

void MainTab::setSeriesLength (int length)
{
    // A length that is not in the list changes nothing.
    for (int i = 0; i < seriesLengthButtons.size(); ++i)
        if (MeasurementSeries::lengths[i] == length)
            seriesLengthButtons.getUnchecked (i)->setToggleState (true, juce::dontSendNotification);
}

void MainTab::showSeriesStatistics()
{
    const auto& series = session.getSeries();

    // A single measurement has no statistics, so every label and tooltip is emptied.
    if (series.getLength() <= 1)
    {
        for (auto* label : { seriesCountLabel.get(), seriesSamplesLabel.get(), seriesMillisecondsLabel.get() })
        {
            label->setText ({}, juce::dontSendNotification);
            label->setTooltip ({});
        }

        return;
    }

    const auto stats = series.statistics();
    auto count = stats.countText();

    if (series.isRunning())
        count << " " << TRANS ("so far");

    seriesCountLabel->setText (count, juce::dontSendNotification);
    seriesSamplesLabel->setText (stats.samplesText(), juce::dontSendNotification);
    seriesMillisecondsLabel->setText (stats.millisecondsText(), juce::dontSendNotification);

    juce::StringArray figures;
    for (const auto& r : series.getResults())
        figures.add (r.validMeasurement ? juce::String (r.latencySamples) : juce::String ("--"));

    seriesCountLabel->setTooltip (figures.isEmpty() ? juce::String() : TRANS ("Every result of the series:") + " " + figures.joinIntoString (", "));
    const auto spreadTip = TRANS ("The spread of the series' valid results (suspect ones included); sd is the sample standard deviation. Every result:")
                         + " " + figures.joinIntoString (", ");
    seriesSamplesLabel->setTooltip (spreadTip);
    seriesMillisecondsLabel->setTooltip (spreadTip);
}

void MainTab::updateProgress()
{
    // Skipped unless the page is blocked and the overlay is showing a progress bar.
    if (! isBlocked() || ! busyOverlay->isShowingProgress())
        return;

    const auto progress = engine.getCaptureProgress();
    busyOverlay->setProgress (progress.fraction(), progress.secondsLeft());
}

void MainTab::measure()
{
    noteSeparateClocks();
    session.measure (getSeriesLength());
}

void MainTab::noteSeparateClocks()
{
    // The note appears at most once per input/output device-name pair. The pair is remembered only
    // when the note is shown, and nothing is shown during a run or without an alert handler.
    // Switching only the output device counts as a new pair.
    const auto note = MeasurementSession::separateClocksNote (deviceManager);
    const auto setup = deviceManager.getAudioDeviceSetup();
    const auto pair = setup.inputDeviceName + "\n" + setup.outputDeviceName;

    if (note.isEmpty() || pair == clocksNotedFor || session.isRunning() || showAlert == nullptr)
        return;

    clocksNotedFor = pair;
    // The note's first letter is capitalised for use as the alert text.
    showAlert ({ TRANS ("Two devices, two clocks"), note.substring (0, 1).toUpperCase() + note.substring (1) });
}

void MainTab::runStarted (int number, int of)
{
    setControlsEnabled (false);
    resultPanel->clearResult();
    correlationPlot->setTrace (nullptr);
    showSeriesStatistics();

    busyOverlay->showProgress (progressBarBounds());

    // The stop control and the run count appear only for a series of more than one run, or while
    // monitoring.
    if (of > 1 || session.isMonitoring())
    {
        busyOverlay->showSeries (number, of, stopSeriesButtonBounds());

        // Escape must reach the page while everything under the overlay is blocked.
        if (isShowing())
            grabKeyboardFocus();
    }

    updateProgress();
    // Restarts the timer, which may still be running from the previous run, for the progress
    // updates.
    startTimer (50);
}

// Returns the index after the current rate, wrapping to 0 after the last, or -1 when the rate is
// not listed. Example: with rates 44100, 48000 and 96000, a current 48000.3 matches index 1 and
// gives 2, while 96000 gives 0.
int MainTab::nextSampleRateIndex (const juce::Array<double>& rates, double current)
{
    // Drivers report rates such as 48000.3: compare whole hertz.
    const auto wanted = juce::roundToInt (current);

    for (int i = rates.size(); --i >= 0;)
        if (juce::roundToInt (rates.getUnchecked (i)) == wanted)
            return (i + 1) % rates.size();

    return -1;
}

// Same rule for buffer sizes: with sizes 64, 128 and 256, a current 256 gives 0, and an unlisted
// size gives -1.
int MainTab::nextBufferSizeIndex (const juce::Array<int>& sizes, int current)
{
    for (int i = sizes.size(); --i >= 0;)
        if (sizes.getUnchecked (i) == current)
            return (i + 1) % sizes.size();

    return -1;
}

void MainTab::selectNextSampleRate()
{
    changeDeviceSetup ([] (juce::AudioIODevice& device, juce::AudioDeviceManager::AudioDeviceSetup& setup) {
        const auto rates = device.getAvailableSampleRates();
        const auto next = nextSampleRateIndex (rates, device.getCurrentSampleRate());

        // A current value not in the list leaves the setup untouched.
        if (next < 0)
            return false;

        setup.sampleRate = rates[next];
        return true;
    });
}

void MainTab::selectNextBufferSize()
{
    changeDeviceSetup ([] (juce::AudioIODevice& device, juce::AudioDeviceManager::AudioDeviceSetup& setup) {
        const auto sizes = device.getAvailableBufferSizes();
        const auto next = nextBufferSizeIndex (sizes, device.getCurrentBufferSizeSamples());

        if (next < 0)
            return false;

        setup.bufferSize = sizes[next];
        return true;
    });
}

// With no device there is an alert and nothing else. Otherwise the callback edits a copy of the
// current setup, and a false result skips applying it. The page stays blocked around the call,
// which passes true to treat the setup as the user's choice.
void MainTab::changeDeviceSetup (const std::function<bool (juce::AudioIODevice&, juce::AudioDeviceManager::AudioDeviceSetup&)>& change)
{
    auto* device = deviceManager.getCurrentAudioDevice();

    if (device == nullptr)
    {
        showNoDeviceAlert();
        return;
    }

    setControlsEnabled (false);

    auto setup = deviceManager.getAudioDeviceSetup();
    if (change (*device, setup))
        deviceManager.setAudioDeviceSetup (setup, true);

    setControlsEnabled (true);
}

void MainTab::showNoDeviceAlert()
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                            ProductIdentity::getName(),
                                            TRANS ("No audio device selected!"),
                                            "OK");
}

void MainTab::resetAudioDevice()
{
    auto& recovery = deviceRecovery;

    // A reopening already under way ignores further presses.
    if (recovery.isReopening())
        return;

    // A device that died (its server killed, its interface unplugged) is reopened as the user
    // had it, once it is back, and so is one whose defaults stand in for it; a running one is
    // reset to the defaults.
    if (recovery.isCurrentDeviceDead() || recovery.isStandInOpen())
    {
        // The button stays disabled until resetFinished. SafePointer makes a callback that arrives
        // after the page is gone do nothing.
        resetDeviceButton->setEnabled (false);
        juce::Component::SafePointer<MainTab> self (this);
        recovery.startReopening ([self] (const DeviceRecovery::Outcome& outcome) {
            if (auto* tab = self.getComponent())
                tab->resetFinished (outcome);
        });
        return;
    }

    recovery.rescanDeviceTypes();

    // Opens the default devices with one input and one output channel. Input channel 0 is then set
    // explicitly, and useDefaultInputChannels is turned off so the manager keeps that bitmask.
    deviceManager.initialiseWithDefaultDevices (1, 1);

    auto setup = deviceManager.getAudioDeviceSetup();
    setup.inputChannels.setBit (0);
    setup.useDefaultInputChannels = false;
    deviceManager.setAudioDeviceSetup (setup, true);
}

void MainTab::resetFinished (const DeviceRecovery::Outcome& outcome)
{
    resetDeviceButton->setEnabled (true);

    // The user's device back, or the defaults when there was none to return to: nothing to say
    // beyond the debug log. Otherwise the user learns what is open now and why.
    using Kind = DeviceRecovery::Outcome::Kind;
    if (outcome.kind == Kind::reopened || outcome.kind == Kind::openedDefaults)
        return;

    // Keeps the text after the prefix, capitalises it and adds a full stop. "Audio device reset:
    // the interface is gone" becomes "The interface is gone."
    auto text = outcome.text.fromFirstOccurrenceOf ("Audio device reset: ", false, false);
    text = text.substring (0, 1).toUpperCase() + text.substring (1) + ".";
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, resetAlertTitle, text, "OK");
}

void MainTab::storeOrClearComparison()
{
    // Only a valid result is stored. Otherwise comparing turns off and the old stored result
    // stays. The panel uses the new flag from the next result it shows.
    if (lastResult.validMeasurement)
    {
        storedResult = lastResult;
        compareWithStored = true;
    }
    else
    {
        compareWithStored = false;
    }

    // The toggle mirrors the flag without sending a click.
    storeCompareButton->setToggleState (compareWithStored, juce::dontSendNotification);
}

bool MainTab::keyPressed (const juce::KeyPress& key)
{
    // Escape is taken only while the session runs. Otherwise it returns false and passes on like
    // any other key.
    if (key == juce::KeyPress (juce::KeyPress::escapeKey) && session.isRunning())
    {
        stopSeries();
        return true;
    }

    const auto startKey = key == juce::KeyPress (juce::KeyPress::spaceKey) || key == juce::KeyPress (juce::KeyPress::returnKey);

    if (! startKey)
        return false;

    // Text typed into an editor is the editor's, whatever else has the keyboard.
    if (dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr)
        return false;

    // A blocked page or a disabled measure button lets the key pass on.
    if (isBlocked() || ! measureButton->isEnabled())
        return false;

    measure();
    return true;
}

void MainTab::paint (juce::Graphics& g)
{
    if (! initialising)
        return;

    const auto w = getWidth();
    const auto h = getHeight();

    // The spinner is 60 pixels, centred and 50 pixels above the middle. At 800 x 466 it sits at
    // (370, 153), with the caption in a 90-pixel column below.
    getLookAndFeel().drawSpinningWaitAnimation (g, juce::Colour (0xffd3d3d3), (w - 60) / 2, (h - 60) / 2 - 50, 60, 60);

    g.setColour (juce::Colour (0xff808080));
    g.setFont (13.0f);
    g.drawFittedText (TRANS ("Initialising devices..."), (w - 90) / 2, 0, 90, h, juce::Justification::centred, 2, 1.0f);
}

void MainTab::resized()
{
    // The left column has fixed bounds. The right column starts at x 320 and is the width less
    // 340, so 460 wide at 800.
    resultPanel->setBounds (16, 8, 288, 334);
    measureButton->setBounds (16, 352, 234, 32);
    extendedButton->setBounds (258, 352, 60, 32);
    nextSampleRateButton->setBounds (16, 396, 144, 24);
    nextBufferSizeButton->setBounds (168, 396, 136, 24);
    resetDeviceButton->setBounds (16, 432, 144, 24);
    storeCompareButton->setBounds (168, 432, 136, 24);

    if (deviceSelector != nullptr)
        deviceSelector->setBounds (320, 8, getWidth() - 340, 448);

    layoutUnderDeviceSettings();

    // The overlay must cover the whole page whatever size the page takes later.
    if (busyOverlay != nullptr)
        busyOverlay->setBounds (getLocalBounds());
}

juce::Rectangle<int> MainTab::seriesRowBounds() const noexcept
{
    // Under the lowest control of the settings panel (the panel's own bounds end further down,
    // with empty rows of its own); with long channel lists the row keeps a place on the page.
    const auto top = juce::jmin (deviceSettingsContentBottom() + 14, 456 - seriesRowHeight);
    // With the last control's bottom at 300 the row starts at 314, unless 456 minus
    // seriesRowHeight is smaller.
    return { 320, top, getWidth() - 340, seriesRowHeight };
}

int MainTab::deviceSettingsContentBottom() const noexcept
{
    // Without a selector the row is placed as if the controls ended at 256.
    if (deviceSelector == nullptr)
        return 256;

    int bottom = deviceSelector->getY();

    // Walks the visible descendants; a hidden component's children are skipped. Leaves, combo
    // boxes and list boxes each count as one box, and their inner parts are not visited. Each box
    // is converted into this page's coordinates, and the largest bottom wins, starting from the
    // selector's top.
    std::function<void (const juce::Component&)> visit = [&] (const juce::Component& c) {
        for (auto* child : c.getChildren())
        {
            if (! child->isVisible())
                continue;

            if (child->getNumChildComponents() == 0 || dynamic_cast<const juce::ComboBox*> (child) != nullptr
                || dynamic_cast<const juce::ListBox*> (child) != nullptr)
                bottom = juce::jmax (bottom, getLocalArea (child->getParentComponent(), child->getBounds()).getBottom());
            else
                visit (*child);
        }
    };

    visit (*deviceSelector);
    return bottom;
}

void MainTab::layoutUnderDeviceSettings()
{
    auto row = seriesRowBounds();
    // The top 24 pixels hold the label (52 pixels), one 32-pixel button per length, and the
    // Monitor button (72 pixels) on the right. The count label takes the rest, less an 8-pixel
    // gap. Two 18-pixel lines follow after a 2-pixel gap.
    auto top = row.removeFromTop (24);
    seriesLabel->setBounds (top.removeFromLeft (52));

    for (auto* button : seriesLengthButtons)
        button->setBounds (top.removeFromLeft (32));

    monitorButton->setBounds (top.removeFromRight (72));
    seriesCountLabel->setBounds (top.withTrimmedLeft (8));
    row.removeFromTop (2);
    seriesSamplesLabel->setBounds (row.removeFromTop (18));
    seriesMillisecondsLabel->setBounds (row.removeFromTop (18));

    const auto plotBounds = correlationPlotBounds();
    correlationPlot->setBounds (plotBounds);
    // The plot is hidden when it is shorter than minimumPlotHeight or while the monitor panel
    // shows.
    correlationPlot->setVisible (plotBounds.getHeight() >= minimumPlotHeight && ! monitorPanel->isVisible());
    monitorPanel->setBounds (320, 8, getWidth() - 340, 448);
    // The note takes the plot's bounds but is at least 120 tall, so a 40-pixel plot gets a note
    // reaching 80 pixels below it.
    deviceProblemNote->setBounds (plotBounds.withHeight (juce::jmax (plotBounds.getHeight(), 120)));
}

juce::Rectangle<int> MainTab::correlationPlotBounds() const noexcept
{
    const auto top = seriesRowBounds().getBottom() + 6;
    // The plot starts 6 pixels under the series row and ends at y 456, and its height never goes
    // below 0.
    return { 320, top, getWidth() - 340, juce::jmax (0, 456 - top) };
}

void MainTab::childBoundsChanged (juce::Component* child)
{
    // When the selector's bounds change, the rows under its controls are placed again.
    if (child != nullptr && child == deviceSelector.get())
        layoutUnderDeviceSettings();
}

void MainTab::timerCallback()
{
    // The spinner while the device opens; the capture's progress while measuring.
    if (initialising)
        repaint();
    else
        updateProgress();
}
