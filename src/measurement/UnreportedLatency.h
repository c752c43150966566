#pragma once

#include "measurement/AudioServer.h"
#include "results/record/RtlResult.h"

/** What a valid result says about the latency that the driver leaves out: the signed difference
    between the measured round trip and the one the driver reports, in words a user acts on, and
    ready-to-paste corrections for the audio server in use. The corrections assume that the
    unreported part lies half on the input and half on the output (an odd sample goes to the
    output): a loop-back cannot tell the two apart.

        const UnreportedLatency unreported (result, AudioServer::forDeviceType (result.deviceTypeName),
                                            setup.inputDeviceName, setup.outputDeviceName);
        if (unreported.isKnown())
            log (unreported.statement());
*/
class UnreportedLatency
{
public:
    UnreportedLatency (const RtlResult& result, AudioServer server, juce::String inputDevice = {},
                       juce::String outputDevice = {});

    /** Only a valid measurement with a sample rate says anything. */
    bool isKnown() const noexcept { return known; }

    /** Measured minus reported round trip; positive when the loop takes longer than reported. */
    juce::int64 samples() const noexcept { return difference; }
    double milliseconds() const noexcept;

    /** The driver reports a round trip of 0: nothing that a setting could correct. */
    bool driverReportsNothing() const noexcept { return reported == 0; }

    /** The parts the corrections give the input and the output; they add up to samples(). */
    juce::int64 inputShare() const noexcept { return difference / 2; }
    juce::int64 outputShare() const noexcept { return difference - inputShare(); }

    /** One sentence: "The loop adds 744 samples (15.500 ms) that the driver does not report." */
    juce::String statement() const;

    /** What to do about it: the assumption, then the lines to paste for the server in use (jackd's
        -I and -O, PipeWire's latency.internal.rate), or why no setting corrects it. Empty when
        nothing is known or there is nothing to correct. */
    juce::StringArray correction() const;

    /** A few words for a narrow label: "744 samples unreported (15.500 ms)". */
    juce::String shortText() const;

    /** The statement and the correction, one line each. */
    juce::StringArray lines() const;

private:
    juce::String samplesAndMs (juce::int64 count) const;
    juce::StringArray jackdCorrection() const;
    juce::StringArray pipeWireCorrection() const;

    bool known = false;
    juce::int64 difference = 0;
    juce::int64 measured = 0;
    juce::int64 reported = 0;
    double sampleRate = 0.0;
    AudioServer server;
    juce::String deviceTypeName, inputDevice, outputDevice;
};
