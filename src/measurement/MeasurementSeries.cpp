/*
 * Keeps the bookkeeping of one run of measurements. begin() resets the counts and flags. Each
 * add() stores a result, collects its alert under the measurement's number and decides whether
 * another measurement should follow. Running stops at the length, after a requested stop, or at a
 * device fault when the series ends at faults; requestStop() only raises a flag that the next
 * add() honours. alertAfter(), summaryAlert() and summaryLine() then turn what was collected into
 * one message and one log line.
 */
#include "measurement/MeasurementSeries.h"

void MeasurementSeries::begin (int newLength, bool endAtDeviceFault)
{
    // A length of zero or less becomes one, so the first add() ends the series.
    length = juce::jmax (1, newLength);
    endsAtDeviceFault = endAtDeviceFault;
    running = true;
    stopRequested = false;
    deviceEnded = false;
    results.clear();
    results.reserve ((size_t) juce::jmin (length, 1024)); // a monitor may run without end
    alerts.clear();
}

bool MeasurementSeries::isDeviceFault (const RtlResult& r) noexcept
{
    // A device that changed its buffer size or rate (restarting for it, perhaps) runs on: the
    // next run measures the new settings.
    if (r.settingsChanged())
        return false;

    return ResultVerdict::deviceFaultOf (r) != ResultVerdict::Failure::none;
}

bool MeasurementSeries::add (const RtlResult& result)
{
    if (! running)
        return false;

    results.push_back (result);

    if (auto alert = ResultAlert::forResult (result))
        alerts.push_back ({ getNumDone(), std::move (*alert) });

    // Recomputed on each add, but running falls with it, so no later add can clear it.
    deviceEnded = endsAtDeviceFault && isDeviceFault (result);
    // For a length of 3, the third add makes getNumDone() 3, which is not below 3, so it returns
    // false.
    running = ! deviceEnded && ! stopRequested && getNumDone() < length;
    return running;
}

void MeasurementSeries::requestStop() noexcept
{
    if (running)
        stopRequested = true;
}

std::optional<ResultAlert> MeasurementSeries::alertAfter (const RtlResult& result) const
{
    // A single measurement shows its own alert at once, whether or not anything was collected.
    if (length <= 1)
        return ResultAlert::forResult (result);

    if (running)
        return std::nullopt;

    return summaryAlert();
}

juce::String MeasurementSeries::summaryLine() const
{
    if (getLength() <= 1)
        return {};

    const auto stats = statistics();
    const auto done = juce::String (getNumDone());
    const auto of = juce::String (getLength());
    auto line = stopRequested ? "Series stopped after " + done + " of " + of
              : deviceEnded   ? "Series ended by the device after " + done + " of " + of
                              : "Series of " + of;
    line << ": " << stats.countText();

    if (stats.numValid > 0)
        line << "; " << stats.samplesText() << "; " << stats.millisecondsText();

    return line;
}

std::optional<ResultAlert> MeasurementSeries::summaryAlert() const
{
    if (alerts.empty())
        return std::nullopt;

    const auto done = getNumDone();
    ResultAlert summary;

    // A device-ended series is headed by the last collected alert, with the count done against the
    // length asked for.
    if (deviceEnded)
        summary.title = TRANS ("Series ended after measurement") + " " + juce::String (done) + " " + TRANS ("of") + " "
                      + juce::String (length) + ": " + alerts.back().alert.title;
    else
        summary.title = TRANS ("Series of") + " " + juce::String (done) + ": " + juce::String ((int) alerts.size()) + " "
                      + (alerts.size() == 1 ? TRANS ("measurement needs attention") : TRANS ("measurements need attention"));

    juce::StringArray lines, advice;

    for (const auto& a : alerts)
    {
        lines.add (TRANS ("Measurement") + " " + juce::String (a.measurementNumber) + ": " + a.alert.title);

        // Each kind of trouble is explained once, however often it happened.
        if (! advice.contains (a.alert.message.trim()))
            advice.add (a.alert.message.trim());
    }

    summary.message = lines.joinIntoString ("\n") + "\n\n" + advice.joinIntoString ("\n\n");
    return summary;
}
