/*
 * Chooses a device type, input and output devices, channels and a list of sample-rate and
 * buffer-size settings from the command line. It then opens the device for each setting in turn
 * and runs a measurement session on it, collecting the results into the settings. plan() must run
 * before measure(), because it sets typeName, the device names and the channel bits that open()
 * uses. measureSetting() points currentSetting and currentStep at the setting in progress and runs
 * the message loop. Meanwhile, the session's listener callbacks store results, refresh the
 * activity time and end the wait. Every problem found surfaces as a CliFailure with the
 * usage-or-device exit status.
 */
#include "cli/LatencySweep.h"

#include "cli/CliFailure.h"

namespace
{
juce::String joinNames (const juce::StringArray& names)
{
    // Used in error messages: an empty list reads "(none)" rather than nothing.
    return names.isEmpty() ? juce::String ("(none)") : names.joinIntoString (", ");
}

juce::String rateText (double rate)
{
    // Whole rates print without decimals and others with three: 48000 gives "48000", and 44100.5
    // gives "44100.500".
    return juce::String (rate, rate == std::floor (rate) ? 0 : 3);
}

juce::String ratesText (const juce::Array<double>& rates)
{
    juce::StringArray texts;
    for (auto r : rates)
        texts.add (rateText (r));
    return joinNames (texts);
}

juce::String sizesText (const juce::Array<int>& sizes)
{
    juce::StringArray texts;
    for (auto s : sizes)
        texts.add (juce::String (s));
    return joinNames (texts);
}

bool containsRate (const juce::Array<double>& rates, double rate)
{
    // Rates within half a hertz count as equal, so a reported 47999.9 matches a requested 48000.
    for (auto r : rates)
        if (std::abs (r - rate) < 0.5)
            return true;
    return false;
}

/** Channel numbers from 1 as the device's channel bits; the first channel when none are given. */
juce::BigInteger channelBits (const juce::Array<int>& numbers, const juce::StringArray& names,
                              const juce::String& what, const juce::String& deviceName)
{
    // This check comes first, so a device without channels in this direction fails even when no
    // channel numbers were given.
    if (names.isEmpty())
        throw CliFailure { "The device \"" + deviceName + "\" has no " + what + "s", exitUsageOrDevice };

    juce::BigInteger bits;

    // With no numbers given, channel 1 (bit 0) is used.
    if (numbers.isEmpty())
        bits.setBit (0);

    for (auto n : numbers)
    {
        // Numbers run from 1 to the channel count. For one out of range, the message lists each
        // channel as its number and name.
        if (n < 1 || n > names.size())
        {
            juce::StringArray available;
            for (int i = 0; i < names.size(); ++i)
                available.add (juce::String (i + 1) + " (" + names[i] + ")");

            throw CliFailure { "The device \"" + deviceName + "\" has no " + what + " " + juce::String (n) + ". Its "
                                   + what + "s: " + available.joinIntoString (", "),
                               exitUsageOrDevice };
        }

        // Channel n sets bit n-1: numbers 1 and 3 give bits 0 and 2, which is binary 101.
        bits.setBit (n - 1);
    }

    return bits;
}
} // namespace

LatencySweep::LatencySweep (juce::AudioDeviceManager& dm, const CliOptions& o)
    : deviceManager (dm), options (o)
{
    engine.setExtendedMode (options.extendedMode);
    // The sweep listens to its own session; the destructor undoes this in reverse order: listener,
    // then audio callback, then device.
    session.addListener (this);
}

LatencySweep::~LatencySweep()
{
    session.removeListener (this);
    deviceManager.removeAudioCallback (&engine);
    deviceManager.closeAudioDevice();
}

bool LatencySweep::runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs)
{
    // Runs the message loop in 5 ms slices until the condition holds or timeoutMs has passed, and
    // returns whether the condition was met. The condition is checked before each slice, so a
    // condition that is already true returns at once even with a zero timeout.
    auto* messageManager = juce::MessageManager::getInstance();
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() >= end)
            return false;

        messageManager->runDispatchLoopUntil (5);
    }

    return true;
}

//==============================================================================
juce::AudioIODeviceType& LatencySweep::chooseType()
{
    auto& types = deviceManager.getAvailableDeviceTypes();
    juce::StringArray typeNames;

    for (auto* t : types)
        typeNames.add (t->getTypeName());

    // With no type given, the first type in the manager's order that has any output or input
    // device is used.
    if (options.typeName.isEmpty())
    {
        for (auto* t : types)
            if (! t->getDeviceNames (false).isEmpty() || ! t->getDeviceNames (true).isEmpty())
                return *t;

        throw CliFailure { "No audio device found. Device types: " + joinNames (typeNames), exitUsageOrDevice };
    }

    // A named type matches regardless of case.
    for (auto* t : types)
        if (t->getTypeName().equalsIgnoreCase (options.typeName))
            return *t;

    throw CliFailure { "Unknown device type \"" + options.typeName + "\". Device types: " + joinNames (typeNames),
                       exitUsageOrDevice };
}

void LatencySweep::chooseDevices (juce::AudioIODeviceType& type)
{
    const auto inputs = type.getDeviceNames (true);
    const auto outputs = type.getDeviceNames (false);
    const auto separate = type.hasSeparateInputsAndOutputs();

    inputDevice = options.inputDevice;
    outputDevice = options.outputDevice;

    // A type whose devices each have both directions takes one name for both.
    if (! separate)
    {
        if (inputDevice.isEmpty())
            inputDevice = outputDevice;
        if (outputDevice.isEmpty())
            outputDevice = inputDevice;

        if (inputDevice != outputDevice)
            throw CliFailure { type.getTypeName() + " opens one device for both directions: give --device, or the same name to --input and --output",
                               exitUsageOrDevice };
    }

    // An empty name takes the type's default device, or the first one when the default index is
    // negative. On an empty list this gives an empty name, which check() reports as no devices.
    if (inputDevice.isEmpty())
        inputDevice = inputs[juce::jmax (0, type.getDefaultDeviceIndex (true))];
    if (outputDevice.isEmpty())
        outputDevice = outputs[juce::jmax (0, type.getDefaultDeviceIndex (false))];

    const auto check = [&] (const juce::String& name, const juce::StringArray& names, const juce::String& what) {
        // An empty list is reported before an unknown name, and for JACK the message adds a hint
        // about the server.
        if (names.isEmpty())
            throw CliFailure { type.getTypeName() + " has no " + what + " devices"
                                   + (type.getTypeName() == "JACK" ? juce::String (" (is the JACK server running?)") : juce::String()),
                               exitUsageOrDevice };

        // Device names must match exactly, unlike the type name. The message capitalises the
        // direction, as in "Input devices: ...".
        if (! names.contains (name))
            throw CliFailure { "Unknown " + what + " device \"" + name + "\" for " + type.getTypeName() + ". "
                                   + juce::String (what).substring (0, 1).toUpperCase() + juce::String (what).substring (1)
                                   + " devices: " + joinNames (names),
                               exitUsageOrDevice };
    };

    check (inputDevice, inputs, "input");
    check (outputDevice, outputs, "output");
}

std::vector<LatencySweep::Setting> LatencySweep::plan()
{
    // The type and devices are chosen before any probe, since the probe is created from these
    // names.
    auto& type = chooseType();
    typeName = type.getTypeName();
    chooseDevices (type);

    juce::Array<int> sizes;

    // A device object that is never opened tells what the device offers. It costs a connection
    // to the audio server or driver of its own, so it is made only when there is something to
    // check; by default the first input and output are used and the device chooses the rest.
    const auto needsProbe = ! options.sampleRates.isEmpty() || ! options.bufferSizes.isEmpty() || options.allBufferSizes
                         || ! options.inputChannels.isEmpty() || ! options.outputChannels.isEmpty();

    if (needsProbe)
    {
        std::unique_ptr<juce::AudioIODevice> probe (type.createDevice (outputDevice, inputDevice));

        if (probe == nullptr)
            throw CliFailure { "Cannot open the " + typeName + " device \"" + outputDevice + "\"", exitUsageOrDevice };

        // For two devices the label reads a" / "b, so the quotes around it in messages enclose
        // each name.
        const auto deviceLabel = inputDevice == outputDevice ? inputDevice : inputDevice + "\" / \"" + outputDevice;
        inputChannels = channelBits (options.inputChannels, probe->getInputChannelNames(), "input", deviceLabel);
        outputChannels = channelBits (options.outputChannels, probe->getOutputChannelNames(), "output", deviceLabel);

        const auto rates = probe->getAvailableSampleRates();
        sizes = probe->getAvailableBufferSizes();

        // Every requested rate must be offered, within half a hertz.
        for (auto r : options.sampleRates)
            if (! containsRate (rates, r))
                throw CliFailure { "The device \"" + deviceLabel + "\" has no sample rate " + rateText (r) + " Hz. Its sample rates: " + ratesText (rates),
                                   exitUsageOrDevice };

        // Buffer sizes must match exactly.
        for (auto b : options.bufferSizes)
            if (! sizes.contains (b))
                throw CliFailure { "The device \"" + deviceLabel + "\" has no buffer size " + juce::String (b) + ". Its buffer sizes: " + sizesText (sizes),
                                   exitUsageOrDevice };
    }
    else
    {
        // Without a probe, the first channel in each direction is used.
        inputChannels.clear();
        inputChannels.setBit (0);
        outputChannels.clear();
        outputChannels.setBit (0);
    }

    // A rate or size of 0 stands for "whatever the device chooses": openOnce skips its check for
    // it, and measure() replaces it with the value the device runs at.
    auto rateList = options.sampleRates;
    if (rateList.isEmpty())
        rateList.add (0.0);

    // With allBufferSizes, the sizes reported by the probe replace any listed sizes.
    auto sizeList = options.allBufferSizes ? sizes : options.bufferSizes;
    if (sizeList.isEmpty())
        sizeList.add (0);

    // Each rate is paired with each size, rates outer. Rates 44100 and 48000 with sizes 64 and 128
    // give four settings, in the order 44100/64, 44100/128, 48000/64, 48000/128.
    std::vector<Setting> settings;
    for (auto r : rateList)
        for (auto b : sizeList)
            settings.push_back ({ r, b, {} });

    return settings;
}

//==============================================================================
void LatencySweep::open (const Setting& setting)
{
    // The device manager's own state format opens exactly the named devices; choosing the
    // type first would open the type's default device on the way.
    juce::XmlElement state ("DEVICESETUP");
    // The element and attribute names are those the device manager reads in initialise().
    state.setAttribute ("deviceType", typeName);
    state.setAttribute ("audioInputDeviceName", inputDevice);
    state.setAttribute ("audioOutputDeviceName", outputDevice);
    state.setAttribute ("audioDeviceRate", setting.sampleRateHz);
    state.setAttribute ("audioDeviceBufferSize", setting.bufferSizeSamples);
    // Channel bits are stored as binary text: channels 1 and 3 give "101".
    state.setAttribute ("audioDeviceInChans", inputChannels.toString (2));
    state.setAttribute ("audioDeviceOutChans", outputChannels.toString (2));

    const auto what = typeName + " device \"" + (inputDevice == outputDevice ? inputDevice : inputDevice + "\" / \"" + outputDevice) + "\"";

    // Some devices finish their set-up on the message thread: JACK's makes the channels whose
    // ports are connected active once the server reports the connections, and restarts when
    // that set changes, which would end a measurement already running as "stopped". On a busy
    // graph PipeWire's JACK layer now and then never reports a new device's connections: such a
    // device is opened again, a few times.
    for (int attempt = 1;; ++attempt)
    {
        // Each attempt closes and reopens the device from the same state.
        auto* device = openOnce (state, setting, what);
        // Waits up to settleTimeoutMs per attempt until the active channels equal the requested
        // bits exactly.
        const auto settled = runMessageLoopUntil ([&] {
            return device->getActiveInputChannels() == inputChannels
                && device->getActiveOutputChannels() == outputChannels;
        },
                                                  settleTimeoutMs);
        if (settled)
            break;

        // Without an active channel each way nothing can be measured: say what happened in the
        // console's words (the measurement's own reason speaks of the window's settings).
        const auto connected = ! device->getActiveInputChannels().isZero() && ! device->getActiveOutputChannels().isZero();
        // After the last attempt, a device with at least one active channel each way is kept even
        // if not all requested channels are active. Only one with no active channel in some
        // direction fails.
        if (attempt >= openAttempts && ! connected)
            throw CliFailure { "Cannot measure: the " + what + " opened " + juce::String (openAttempts) + " times, but its ports did not connect",
                               exitUsageOrDevice };
        if (attempt >= openAttempts)
            break;
    }

    // The engine becomes the audio callback once, after the first device is open. Later settings
    // keep it across reopenings.
    if (! callbackAdded)
    {
        deviceManager.addAudioCallback (&engine);
        callbackAdded = true;
    }
}

juce::AudioIODevice* LatencySweep::openOnce (const juce::XmlElement& state, const Setting& setting, const juce::String& what)
{
    // Close it first, so that every setting starts from a freshly opened device.
    deviceManager.closeAudioDevice();
    // Only the channel counts come from the bit counts; which channels open comes from the bit
    // strings in the state. The false keeps the manager from falling back to a default device.
    const auto error = deviceManager.initialise (inputChannels.countNumberOfSetBits(), outputChannels.countNumberOfSetBits(),
                                                 &state, false);
    auto* device = deviceManager.getCurrentAudioDevice();

    if (error.isNotEmpty() || device == nullptr || ! device->isOpen())
        throw CliFailure { "Cannot open the " + what + ": " + (error.isNotEmpty() ? error : juce::String ("it did not start")),
                           exitUsageOrDevice };

    // A requested rate must come out within half a hertz; a rate of 0 skips the check.
    if (setting.sampleRateHz > 0.0 && std::abs (device->getCurrentSampleRate() - setting.sampleRateHz) >= 0.5)
        throw CliFailure { "The " + what + " runs at " + rateText (device->getCurrentSampleRate()) + " Hz instead of " + rateText (setting.sampleRateHz) + " Hz",
                           exitUsageOrDevice };

    // A requested buffer size must come out exactly; a size of 0 skips the check.
    if (setting.bufferSizeSamples > 0 && device->getCurrentBufferSizeSamples() != setting.bufferSizeSamples)
        throw CliFailure { "The " + what + " runs with a buffer of " + juce::String (device->getCurrentBufferSizeSamples()) + " samples instead of "
                               + juce::String (setting.bufferSizeSamples),
                           exitUsageOrDevice };

    return device;
}

MonitorSettings LatencySweep::monitorSettings() const
{
    // Copies the monitor options that measureSetting, the run count and the report all read.
    MonitorSettings m;
    m.intervalSeconds = options.everySeconds;
    m.durationSeconds = options.monitorSeconds;
    m.reopenBeforeEachRun = options.reopen;
    return m;
}

void LatencySweep::measure (std::vector<Setting>& settings)
{
    Step step;
    step.numSettings = (int) settings.size();
    // Runs per setting: the monitor's planned runs, or one run per output channel (at least one)
    // for a matrix, or the runs option otherwise.
    step.numRuns = options.isMonitor() ? monitorSettings().plannedRuns() : options.matrix ? juce::jmax (1, outputChannels.countNumberOfSetBits())
                                                                                          : options.runs;

    for (auto& setting : settings)
    {
        // Counts settings from 1 for the progress text.
        ++step.setting;
        open (setting);

        auto* device = deviceManager.getCurrentAudioDevice();
        // The setting is overwritten with what the device really runs at, so a setting planned as
        // 0 reports its actual rate and size.
        setting.sampleRateHz = device->getCurrentSampleRate();
        setting.bufferSizeSamples = device->getCurrentBufferSizeSamples();

        if (onDeviceOpened != nullptr)
            onDeviceOpened (*device);

        step.sampleRateHz = setting.sampleRateHz;
        step.bufferSizeSamples = setting.bufferSizeSamples;
        measureSetting (setting, step);
    }
}

void LatencySweep::measureSetting (Setting& setting, Step& step)
{
    // runsAsked is the run count from measure().
    setting.runsAsked = step.numRuns;
    currentSetting = &setting;
    currentStep = &step;
    // The pointers refer to the caller's objects only while this runs. The guard clears them on
    // return or throw, so later callbacks drop their data instead of writing to them.
    const juce::ScopeGuard forget { [this] { currentSetting = nullptr; currentStep = nullptr; } };

    // One session call starts the whole series for this setting, and its result only says whether
    // it could start.
    const auto started = options.isMonitor() ? session.monitor (monitorSettings())
                       : options.matrix      ? session.measureMatrix()
                                             : session.measure (options.runs);
    if (! started)
        throw CliFailure { "Cannot measure: " + session.whyMeasuringIsUnavailable(), exitUsageOrDevice };

    // A monitor waits its interval between two runs: only a run that outlasts it is overdue.
    const auto timeoutMs = resultTimeoutMs + (options.isMonitor() ? (int) (options.everySeconds * 1000.0) : 0);

    // seriesEnded() clears this flag, which ends the loop below.
    seriesRunning = true;
    lastActivityMs = juce::Time::getMillisecondCounterHiRes();

    // Each run must bring its result in time; the series as a whole may take as long as it needs.
    while (seriesRunning)
    {
        // Each pass waits only for what is left of timeoutMs since the last activity, and at least
        // 1 ms. If a run started or a result arrived meanwhile, the elapsed check fails and the
        // loop waits again from that newer time. For example, with timeoutMs 10000 and activity
        // 4000 ms ago, the next wait is 6000 ms.
        const auto waitedMs = juce::Time::getMillisecondCounterHiRes() - lastActivityMs;

        // The seconds in the message come from resultTimeoutMs alone, without the monitor
        // interval.
        if (! runMessageLoopUntil ([this] { return ! seriesRunning; }, juce::jmax (1, timeoutMs - (int) waitedMs))
            && juce::Time::getMillisecondCounterHiRes() - lastActivityMs >= timeoutMs)
            throw CliFailure { "The measurement brought no result within " + juce::String (resultTimeoutMs / 1000) + " s: the device seems to have stopped",
                               exitUsageOrDevice };
    }
}

void LatencySweep::runStarted (int number, int)
{
    // A run start counts as activity and restarts the clock that measureSetting checks.
    lastActivityMs = juce::Time::getMillisecondCounterHiRes();

    // Outside measureSetting there is no step to report to.
    if (currentStep == nullptr)
        return;

    currentStep->run = number;

    if (onMeasurementStarting != nullptr)
        onMeasurementStarting (*currentStep);
}

void LatencySweep::resultArrived (const RtlResult& result, std::shared_ptr<const CorrelationTrace>)
{
    lastActivityMs = juce::Time::getMillisecondCounterHiRes();

    if (currentSetting == nullptr)
        return;

    // Results are appended in arrival order, and describeMisses numbers runs by this order.
    currentSetting->results.push_back (result);

    if (onMeasurementFinished != nullptr)
        onMeasurementFinished (*currentStep, result);
}

void LatencySweep::seriesEnded (const SeriesSummary& summary)
{
    // The reason is kept with the setting for the report, as the session gives it.
    if (currentSetting != nullptr)
        currentSetting->endedEarlyBecause = summary.whyEndedEarly();

    // Clearing the flag ends the wait in measureSetting; without it, the loop would run until the
    // timeout and throw.
    seriesRunning = false;
}
