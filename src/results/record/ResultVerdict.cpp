/*
 * Turns a result's flags and figures into one ranked failure, a set of suspicions, and the
 * translated texts that explain them. failureOf picks the failure, and deviceFaultOf ranks the
 * three device flags within it; title, advice and explain put a failure into words, with explain
 * adding the settings change or the levels. suspectReasonsOf sets the three driver-comparison
 * suspicions from figures the caller passes, while suspicionOf maps the analysis' doubt onto the
 * four doubt suspicions. describe, suspicionTexts and the Suspicion overloads of title and advice
 * word them, all through TRANS.
 */
#include "results/record/ResultVerdict.h"

#include "results/record/RtlResult.h"

ResultVerdict::Failure ResultVerdict::failureOf (const RtlResult& r) noexcept
{
    // A new buffer size or rate explains the xruns and restarts that come with it, and a result
    // measured across two settings belongs to neither. Otherwise an xrun spoils whatever else
    // happened; of the device's faults a restart says the most.
    if (r.settingsChanged())
        return Failure::settingsChanged;

    if (r.xRunOccurred)
        return Failure::xrun;

    // A device fault outranks an invalid measurement, so a stopped device that also found no
    // return is reported as stopped.
    if (const auto fault = deviceFaultOf (r); fault != Failure::none)
        return fault;

    // Only a result free of every flag above fails for lack of a return; explain then says which
    // of the two causes applies.
    if (! r.validMeasurement)
        return Failure::noDetectableReturn;

    return Failure::none;
}

// Checks the flags in a fixed order, so a result that both restarted and stopped yields
// deviceRestarted. It ignores xRunOccurred, so it still names a fault that failureOf ranks below
// an xrun.
ResultVerdict::Failure ResultVerdict::deviceFaultOf (const RtlResult& r) noexcept
{
    if (r.deviceRestarted)
        return Failure::deviceRestarted;

    if (r.deviceStopped)
        return Failure::deviceStopped;

    if (r.deviceError)
        return Failure::deviceError;

    return Failure::none;
}

juce::String ResultVerdict::settingsChangeText (const RtlResult& r)
{
    juce::StringArray changes;

    // Zero means unchanged, so only a changed setting adds a phrase; the "from" value is the one
    // in force when the measurement began.
    if (r.bufferSizeChangedToSamples != 0)
        changes.add (TRANS ("the buffer size changed from") + " " + juce::String (r.bufferSizeSamples) + " " + TRANS ("to") + " "
                     + juce::String (r.bufferSizeChangedToSamples));

    if (r.sampleRateChangedToHz != 0.0)
        changes.add (TRANS ("the sample rate changed from") + " " + juce::String (r.sampleRateHz, 0) + " Hz " + TRANS ("to") + " "
                     + juce::String (r.sampleRateChangedToHz, 0) + " Hz");

    // With neither change there is no phrase, and no lone "during the measurement" either.
    if (changes.isEmpty())
        return {};

    // Two phrases are joined by "and"; one alone reads, for example, "the buffer size changed from
    // 256 to 512 during the measurement".
    return changes.joinIntoString (" " + TRANS ("and") + " ") + " " + TRANS ("during the measurement");
}

ResultVerdict::SuspectReasons ResultVerdict::suspectReasonsOf (int latencySamples, juce::int64 reported, int numPeaksNearTop,
                                                               bool foundOnlyByWidening) noexcept
{
    SuspectReasons reasons;
    // The casts truncate toward zero: a reported 512 gives low 506 (from 506.88) and high 640, so
    // 506 to 640 passes and 505 is flagged.
    const auto low = (juce::int64) (lowestShareOfReported * (double) reported);
    const auto high = (juce::int64) (highestShareOfReported * (double) reported);

    // A negative latency (no return found) is flagged whatever the reported figure. A reported 0
    // gives low = high = 0, so any positive latency is flagged.
    if (latencySamples < 0 || latencySamples < low || latencySamples > high)
        reasons.add (Suspicion::outsideReportedRange);

    // Strictly more: 3 peaks near the top pass, 4 are flagged.
    if (numPeaksNearTop > mostPeaksNearTop)
        reasons.add (Suspicion::manyPeaksNearTop);

    if (foundOnlyByWidening)
        reasons.add (Suspicion::foundOnlyByWidening);

    return reasons;
}

// Failure::none and any value outside the enum give an empty title.
juce::String ResultVerdict::title (Failure failure)
{
    switch (failure)
    {
        case Failure::settingsChanged: return TRANS ("Buffer size or sample rate changed during test");
        case Failure::xrun: return TRANS ("Buffer under/overrun detected");
        case Failure::deviceRestarted: return TRANS ("Device was restarted during test");
        case Failure::deviceStopped: return TRANS ("Device was stopped during test");
        case Failure::deviceError: return TRANS ("Device error occurred during test");
        case Failure::noDetectableReturn: return TRANS ("Couldn't reliably detect test signal");
        case Failure::none:
        default: return {};
    }
}

// A restart and a stop share one advice text; none gives empty text.
juce::String ResultVerdict::advice (Failure failure)
{
    switch (failure)
    {
        case Failure::settingsChanged:
            return TRANS ("Measure again once the buffer size and sample rate stay as they are: a result holds only for "
                          "the settings it was measured with");
        case Failure::xrun: return TRANS ("Audio is glitching, try changing the buffer size");
        case Failure::deviceRestarted:
        case Failure::deviceStopped:
            return TRANS ("If you just changed device settings (e.g. sample rate) then try waiting longer until you start a measurement");
        case Failure::deviceError:
            return TRANS ("Some sort of device error occurred. Check that power is OK and device drivers are up to date");
        case Failure::noDetectableReturn: return TRANS ("Check connections and channel gains");
        case Failure::none:
        default: return {};
    }
}

// Builds "title: detail; advice" for the ranked failure, so the line stays consistent with the
// alert's title and advice.
juce::String ResultVerdict::explain (const RtlResult& r)
{
    const auto failure = failureOf (r);

    if (failure == Failure::none)
        return {};

    auto text = title (failure) + ": ";

    // The advice is lowered in full so that it reads as the continuation of the sentence after the
    // semicolon.
    if (failure == Failure::settingsChanged)
        return text + settingsChangeText (r) + "; " + advice (failure).toLowerCase();

    // An xrun and the device faults carry no figures, so the title is followed by the advice
    // unchanged.
    if (failure != Failure::noDetectableReturn)
        return text + advice (failure);

    // For figureNotSupported with a stored sentence, that sentence replaces both the level text
    // and the advice.
    if (r.analysisDoubt == Doubt::figureNotSupported && r.analysisDoubtText.isNotEmpty())
        return text + r.analysisDoubtText;

    // Return -40 dB over noise -50 dB: -40 <= -35, so the margin text is chosen. A return of -30
    // dB passes the margin, so the failure is blamed on the pattern's position instead.
    if (r.returnLevelDb <= r.noiseFloorDb + minimumReturnAboveNoiseDb)
        text << TRANS ("the return level") << " (" << juce::String ((double) r.returnLevelDb, 1) << " dB) " << TRANS ("is not") << " "
             << juce::String (minimumReturnAboveNoiseDb, 0) << " dB " << TRANS ("above the noise floor") << " ("
             << juce::String ((double) r.noiseFloorDb, 1) << " dB); ";
    else
        text << TRANS ("the test pattern was not found at a positive delay in the recording") << "; ";

    return text + advice (failure).toLowerCase();
}

juce::String ResultVerdict::describe (Suspicion suspicion)
{
    switch (suspicion)
    {
        case Suspicion::outsideReportedRange:
            // The percentages come from the constants: 0.99 and 1.25 round to 99 and 125, so
            // changing a constant changes this text with it.
            return TRANS ("the measured latency lies outside") + " " + juce::String (juce::roundToInt (lowestShareOfReported * 100.0)) + " % "
                 + TRANS ("to") + " " + juce::String (juce::roundToInt (highestShareOfReported * 100.0)) + " % "
                 + TRANS ("of the reported round trip");
        case Suspicion::manyPeaksNearTop:
            return TRANS ("more than") + " " + juce::String (mostPeaksNearTop) + " "
                 + TRANS ("correlation peaks lie near the top: a reflection may have been taken for the return");
        case Suspicion::foundOnlyByWidening:
            return TRANS ("the return was found only by searching beyond the window the reported latency sets");
        case Suspicion::earlierArrival:
            return TRANS ("an earlier arrival was measured; a later one is louder (a reflection?)");
        case Suspicion::ambiguousArrival:
            return TRANS ("an earlier peak lies close to the line between an arrival and a side lobe");
        case Suspicion::clipped: return TRANS ("the return is clipped");
        case Suspicion::smearedPeak: return TRANS ("the correlation peak's shape departs from the pattern's");
        case Suspicion::clockDrift:
            return TRANS ("the input and output are different devices whose clocks drift apart: the latency changes as the stream runs");
        default: return {};
    }
}

// Walks allSuspicions, so the four doubts come before the driver comparisons even though the enum
// declares them later.
juce::StringArray ResultVerdict::suspicionTexts (const RtlResult& r)
{
    juce::StringArray texts;

    // Only the suspicion matching the analysis' doubt uses the stored sentence. A nullopt doubt
    // matches none, so every text then comes from describe.
    const auto doubt = suspicionOf (r.analysisDoubt);

    for (auto s : allSuspicions)
        if (r.suspectReasons.contains (s))
            texts.add (doubt == s && r.analysisDoubtText.isNotEmpty() ? r.analysisDoubtText : describe (s));

    return texts;
}

std::optional<ResultVerdict::Suspicion> ResultVerdict::suspicionOf (Doubt doubt) noexcept
{
    switch (doubt)
    {
        case Doubt::earlierArrival: return Suspicion::earlierArrival;
        case Doubt::ambiguousArrival: return Suspicion::ambiguousArrival;
        case Doubt::clipped: return Suspicion::clipped;
        case Doubt::smearedPeak: return Suspicion::smearedPeak;
        case Doubt::none:
        case Doubt::figureNotSupported:
        default: return std::nullopt;
    }
}

std::optional<ResultVerdict::Suspicion> ResultVerdict::doubtToAlert (const RtlResult& r) noexcept
{
    // A failed result shows its failure rather than a doubt, so no doubt is returned whenever
    // failureOf finds a failure.
    if (failureOf (r) != Failure::none)
        return std::nullopt;

    return suspicionOf (r.analysisDoubt);
}

// Only the four doubt suspicions have titles; the driver comparisons, clockDrift and unlisted
// values give empty text.
juce::String ResultVerdict::title (Suspicion doubt)
{
    switch (doubt)
    {
        case Suspicion::earlierArrival: return TRANS ("An earlier arrival was measured");
        case Suspicion::ambiguousArrival: return TRANS ("The arrival is in doubt");
        case Suspicion::clipped: return TRANS ("The return is clipped");
        case Suspicion::smearedPeak: return TRANS ("The correlation peak is smeared");
        case Suspicion::outsideReportedRange:
        case Suspicion::manyPeaksNearTop:
        case Suspicion::foundOnlyByWidening:
        case Suspicion::clockDrift:
        default: return {};
    }
}

// Same split as the title: an empty advice marks a suspicion that has no alert of its own.
juce::String ResultVerdict::advice (Suspicion doubt)
{
    switch (doubt)
    {
        case Suspicion::earlierArrival:
            return TRANS ("The first arrival that stands clearly above the noise is taken as the loop's. If the loop "
                          "is acoustic, the later and louder one is likely a reflection; check the placement of "
                          "loudspeaker and microphone.");
        case Suspicion::ambiguousArrival: return TRANS ("Reduce noise and reflections, or raise the return level.");
        case Suspicion::clipped: return TRANS ("Lower the output or input gain.");
        case Suspicion::smearedPeak:
            return TRANS ("Two arrivals within a few samples, or a loop that filters the signal heavily, blur the peak.");
        case Suspicion::outsideReportedRange:
        case Suspicion::manyPeaksNearTop:
        case Suspicion::foundOnlyByWidening:
        case Suspicion::clockDrift:
        default: return {};
    }
}
