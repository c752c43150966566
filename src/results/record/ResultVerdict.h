#pragma once

#include <juce_core/juce_core.h>

#include <optional>

struct RtlResult;

/** What went wrong with a result, decided once for every place that explains it: the alert on
    the main page, the console program's report, its JSON and the debug log.

    A result fails for at most one reason: the first that applies, in the order of Failure. A
    valid result may be suspect for several reasons at once, each with its own text.
*/
class ResultVerdict
{
public:
    /** The reasons a result failed, ranked: a result with several flags is explained by the first. */
    enum class Failure
    {
        none,
        settingsChanged,   // the buffer size or sample rate changed during the measurement
        xrun,              // buffer under/overruns during the measurement
        deviceRestarted,   // the device restarted during the measurement
        deviceStopped,     // the device stopped (or fell silent) during the measurement
        deviceError,       // the driver reported an error during the measurement
        noDetectableReturn // no return stood clearly above the noise at a positive delay
    };

    /** The reasons a result deserves a second look. The last four are the analysis' own doubts
        about the peak it measured (see Doubt); the first three compare it with the driver. */
    enum class Suspicion
    {
        outsideReportedRange,
        manyPeaksNearTop,
        foundOnlyByWidening,
        earlierArrival,   // an earlier arrival was measured; a later, louder one is likely a reflection
        ambiguousArrival, // an earlier peak lies close to the line between an arrival and a side lobe
        clipped,          // the return is clipped
        smearedPeak,      // the correlation peak's shape departs from the pattern's
        clockDrift        // the input and output are two devices whose clocks a monitor finds drifting apart
    };

    static constexpr Suspicion allSuspicions[] = { Suspicion::earlierArrival, Suspicion::ambiguousArrival, Suspicion::clipped,
                                                   Suspicion::smearedPeak, Suspicion::outsideReportedRange,
                                                   Suspicion::manyPeaksNearTop, Suspicion::foundOnlyByWidening,
                                                   Suspicion::clockDrift };

    /** The analysis' own doubt about its figure, the first that applies; the result carries it
        with a sentence that holds its figures (RtlResult::analysisDoubtText). All but the last
        leave the result valid and make it suspect; figureNotSupported makes it invalid. */
    enum class Doubt
    {
        none,
        earlierArrival,
        ambiguousArrival,
        clipped,
        smearedPeak,
        figureNotSupported // the peak cannot fix the latency to half a sample
    };

    /** The suspicion a doubt raises; none for Doubt::none and for figureNotSupported (a failure). */
    static std::optional<Suspicion> suspicionOf (Doubt doubt) noexcept;

    /** The first of the analysis' doubts the result carries as a suspicion: the one a valid
        result's alert explains. */
    static std::optional<Suspicion> doubtToAlert (const RtlResult& result) noexcept;

    /** The alert's title and advice for a doubt raised as a suspicion. */
    static juce::String title (Suspicion doubt);
    static juce::String advice (Suspicion doubt);

    /** The suspicions of one result; empty for a result that looks right. */
    class SuspectReasons
    {
    public:
        void add (Suspicion s) noexcept { bits |= bitOf (s); }
        bool contains (Suspicion s) const noexcept { return (bits & bitOf (s)) != 0; }
        bool any() const noexcept { return bits != 0; }
        bool operator== (const SuspectReasons& other) const noexcept { return bits == other.bits; }
        bool operator!= (const SuspectReasons& other) const noexcept { return bits != other.bits; }

    private:
        static juce::uint32 bitOf (Suspicion s) noexcept { return 1u << (int) s; }
        juce::uint32 bits = 0;
    };

    /** Below this margin over the noise floor, noise alone makes correlation peaks as tall as the
        return: the delay found could be the noise's, so the measurement is not valid. */
    static constexpr float minimumReturnAboveNoiseDb = 15.0f;

    /** A loop cannot be shorter than the buffers the driver reports; 1 % leaves room for the
        rounding in what drivers report. */
    static constexpr double lowestShareOfReported = 0.99;

    /** Converters and cables add a little to what drivers report; a quarter more points at a
        second path (a reflection, another cable) or at a driver that misreports. */
    static constexpr double highestShareOfReported = 1.25;

    /** The pattern's pulses are spaced so that its correlation has one clear top; more values
        than this near the top mean a reflection or a periodic signal may have been taken for it. */
    static constexpr int mostPeaksNearTop = 3;

    /** Why the result failed; Failure::none for a valid result without any fault flag. */
    static Failure failureOf (const RtlResult& result) noexcept;

    /** The device fault of the result (a restart, stop or error, in that order), or Failure::none;
        an xrun beside it does not hide it. */
    static Failure deviceFaultOf (const RtlResult& result) noexcept;

    /** What changed during the measurement, as a phrase: "the buffer size changed from 256 to
        1024 during the measurement"; empty when nothing changed. */
    static juce::String settingsChangeText (const RtlResult& result);

    /** The suspicions the analysis finds: a latency outside lowestShareOfReported ...
        highestShareOfReported of the reported round trip (or none at all), more than
        mostPeaksNearTop values near the correlation's top, a return found only beyond the
        search window. */
    static SuspectReasons suspectReasonsOf (int latencySamples, juce::int64 reportedRoundTripSamples, int numPeaksNearTop,
                                            bool foundOnlyByWidening) noexcept;

    /** The failure in a few words, as the alert's title: "Buffer under/overrun detected", ... */
    static juce::String title (Failure failure);

    /** What the user can do about it, as the alert's message: "Audio is glitching, ..." */
    static juce::String advice (Failure failure);

    /** The failure of the result on one line, with the levels where they tell something: the
        console program's report and the debug log. Empty when the result did not fail. */
    static juce::String explain (const RtlResult& result);

    /** One suspicion in a few words. */
    static juce::String describe (Suspicion suspicion);

    /** The texts of every suspicion the result carries, in the order of allSuspicions; the
        analysis' doubt in its own words, with its figures. */
    static juce::StringArray suspicionTexts (const RtlResult& result);
};
