/*
 * Compares a loopback measurement's round trip with the latency the driver reports, and turns the
 * signed difference into text. The constructor decides whether the comparison is known, and every
 * text method returns nothing when it is not. lines() joins the one-sentence statement with the
 * correction steps. The correction's wording follows the kind of audio server in use: jackd
 * options, PipeWire commands and a WirePlumber rule, or plain advice when there is no server.
 */
#include "measurement/UnreportedLatency.h"

UnreportedLatency::UnreportedLatency (const RtlResult& result, AudioServer serverInUse, juce::String input, juce::String output)
    : server (std::move (serverInUse)), deviceTypeName (result.deviceTypeName), inputDevice (std::move (input)), outputDevice (std::move (output))
{
    // A positive rate is required because milliseconds() and samplesAndMs() divide by it.
    known = result.validMeasurement && result.latencySamples >= 0 && result.sampleRateHz > 0.0;
    if (! known)
        return;

    measured = result.latencySamples;
    reported = result.reportedRoundTripSamples();
    // A positive difference is latency the driver leaves out. For example, 1000 measured against
    // 880 reported gives 120, which is 2.5 ms at 48000 Hz. A negative difference is latency the
    // driver over-reports.
    difference = measured - reported;
    sampleRate = result.sampleRateHz;
}

double UnreportedLatency::milliseconds() const noexcept
{
    // The value keeps the sign of difference, so an over-report gives negative milliseconds.
    return known ? (double) difference * 1000.0 / sampleRate : 0.0;
}

juce::String UnreportedLatency::samplesAndMs (juce::int64 count) const
{
    // Only the magnitude is printed, since the calling sentences carry the direction in their
    // wording. For example, -48 at 48000 Hz reads "48 samples (1.000 ms)", and a count of exactly
    // 1 takes the singular.
    const auto magnitude = std::abs (count);
    return juce::String (magnitude) + (magnitude == 1 ? " sample (" : " samples (")
         + juce::String ((double) magnitude * 1000.0 / sampleRate, 3) + " ms)";
}

juce::String UnreportedLatency::statement() const
{
    if (! known)
        return {};

    // This case is tested before the sign of the difference, so that the text speaks of the whole
    // measured loop, not of a difference.
    if (driverReportsNothing())
        return "The driver reports no latency at all: all " + samplesAndMs (measured) + " of the loop are unreported.";

    if (difference > 0)
        return "The loop adds " + samplesAndMs (difference) + " that the driver does not report.";

    if (difference < 0)
        return "The driver reports " + samplesAndMs (difference) + " more than the loop takes.";

    return "The driver reports exactly the round trip that the loop takes.";
}

juce::String UnreportedLatency::shortText() const
{
    if (! known)
        return {};

    if (driverReportsNothing())
        return "Nothing reported: " + samplesAndMs (measured) + " unreported";

    if (difference > 0)
        return samplesAndMs (difference) + " unreported";

    if (difference < 0)
        return samplesAndMs (difference) + " over-reported";

    return "Reported latency matches the loop";
}

juce::StringArray UnreportedLatency::correction() const
{
    // With a zero difference there is nothing to correct, and lines() then holds only the
    // statement.
    if (! known || difference == 0)
        return {};

    if (driverReportsNothing())
        return { "No setting corrects this: the driver reports no latency at all for these ports, as for a loop that "
                 "passes through no sound card (a loop between programs, or through a null sink). Give the "
                 + samplesAndMs (measured) + " to recording programs by hand." };

    juce::StringArray lines;
    // Both shares are printed as magnitudes; the words "unreported part" or "over-report" give the
    // direction.
    lines.add ("Assuming the " + juce::String (difference > 0 ? "unreported part" : "over-report")
               + " lies half on the input and half on the output (" + juce::String (std::abs (inputShare())) + " + "
               + juce::String (std::abs (outputShare())) + " samples):");

    switch (server.kind)
    {
        case AudioServer::Kind::jackd: lines.addArray (jackdCorrection()); break;
        case AudioServer::Kind::pipeWire: lines.addArray (pipeWireCorrection()); break;
        case AudioServer::Kind::none:
        default:
            // An empty device type name falls back to a generic phrase, so the sentence still
            // reads.
            lines.add ("No audio server setting applies to " + (deviceTypeName.isEmpty() ? juce::String ("this device type") : deviceTypeName)
                       + " devices: give recording programs " + samplesAndMs (difference)
                       + (difference > 0 ? " more" : " less") + " latency than the driver reports.");
            break;
    }

    return lines;
}

juce::StringArray UnreportedLatency::jackdCorrection() const
{
    const auto in = std::abs (inputShare());
    const auto out = std::abs (outputShare());

    // This is reached only from correction(), where the difference is not zero, so the second text
    // covers the over-report.
    if (difference > 0)
        return { "jackd: give the ALSA backend these extra latencies (added to any -I and -O it is started with already): -I "
                 + juce::String (in) + " -O " + juce::String (out) };

    return { "jackd: lower the ALSA backend's -I and -O by " + juce::String (in) + " and " + juce::String (out)
             + " (not below 0); if it is started without them, the backend itself reports too much and these options cannot lower it." };
}

juce::StringArray UnreportedLatency::pipeWireCorrection() const
{
    const auto in = std::abs (inputShare());
    const auto out = std::abs (outputShare());
    // The names go between double quotes in the lines to paste.
    const auto quoted = [] (const juce::String& name) { return name.replace ("\\", "\\\\").replace ("\"", "\\\""); };
    // An empty name becomes a placeholder phrase that is still printed between the quotes.
    const auto inName = inputDevice.isNotEmpty() ? quoted (inputDevice) : juce::String ("the input device");
    const auto outName = outputDevice.isNotEmpty() ? quoted (outputDevice) : juce::String ("the output device");

    // An over-report gives a single line, which asks to lower both nodes.
    if (difference < 0)
        return { "PipeWire: lower the latency.internal.rate of the device's nodes by " + juce::String (in) + " (\"" + inName
                 + "\", Audio/Source) and " + juce::String (out) + " (\"" + outName
                 + "\", Audio/Sink), not below 0; if they have none, the driver itself reports too much and this property cannot lower it." };

    // The property replaces the node's internal latency: an earlier value is added to, not kept.
    struct Side
    {
        juce::int64 share;
        juce::String name, mediaClass;
    };
    // In both the command list and the rule list, a side whose share is not positive is left out.
    const Side sides[] = { { in, inName, "Audio/Source" }, { out, outName, "Audio/Sink" } };

    juce::StringArray lines;
    lines.add ("PipeWire: set latency.internal.rate on the device's nodes (add it to any value they have). At once, until the "
               "session manager restarts (the node ids from: pw-cli ls Node):");
    for (auto& side : sides)
        if (side.share > 0)
            lines.add ("  pw-cli set-param <id of \"" + side.name + "\" (" + side.mediaClass + ")> ProcessLatency '{ rate = "
                       + juce::String (side.share) + " }'");

    lines.add ("For good, a WirePlumber rule, in ~/.config/wireplumber/wireplumber.conf.d/51-latency.conf:");
    lines.add ("  monitor.alsa.rules = [");
    for (auto& side : sides)
        if (side.share > 0)
            lines.add ("    { matches = [ { node.description = \"" + side.name + "\" media.class = \"" + side.mediaClass
                       + "\" } ] actions = { update-props = { latency.internal.rate = " + juce::String (side.share) + " } } }");
    lines.add ("  ]");
    return lines;
}

juce::StringArray UnreportedLatency::lines() const
{
    if (! known)
        return {};

    // The statement is never empty here, because known holds, so it always comes first.
    juce::StringArray all { statement() };
    all.addArray (correction());
    return all;
}
