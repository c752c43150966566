#include "results/record/ResultAlert.h"

namespace
{
/** The analysis' text as a sentence: capital first letter, full stop. */
juce::String sentence (const juce::String& text)
{
    if (text.isEmpty())
        return {};
    return text.substring (0, 1).toUpperCase() + text.substring (1) + (text.endsWithChar ('.') ? "" : ".");
}
} // namespace

std::optional<ResultAlert> ResultAlert::forResult (const RtlResult& r)
{
    const auto restartAdvice = TRANS ("If you just changed device settings (e.g. sample rate) then try waiting longer until you start a measurement");

    if (r.xRunOccurred)
        return ResultAlert { TRANS ("Buffer under/overrun detected"), TRANS ("Audio is glitching, try changing the buffer size") };

    if (r.deviceRestarted)
        return ResultAlert { TRANS ("Device was restarted during test"), restartAdvice };

    if (r.deviceStopped)
        return ResultAlert { TRANS ("Device was stopped during test"), restartAdvice };

    if (r.deviceError)
        return ResultAlert { TRANS ("Device error occurred during test"),
                             TRANS ("Some sort of device error occurred. Check that power is OK and device drivers are up to date") };

    if (! r.validMeasurement)
    {
        auto message = TRANS ("Check connections and channel gains") + "\n\n";

        if (r.returnLevelDb > -200.0f)
            message << TRANS ("Return level: ") << juce::String ((double) r.returnLevelDb, 1) << " dB\n";

        if (r.noiseFloorDb > -250.0f)
            message << TRANS ("Noise floor: ") << juce::String ((double) r.noiseFloorDb, 1) << " dB\n";

        if (r.analysisDoubt == RtlResult::AnalysisDoubt::figureNotSupported)
            message << "\n"
                    << sentence (r.analysisDoubtText) << "\n";

        return ResultAlert { TRANS ("Couldn't reliably detect test signal"), message };
    }

    // A valid result the analysis itself doubts: say why, as the log does.
    switch (r.analysisDoubt)
    {
        case RtlResult::AnalysisDoubt::earlierArrival:
            return ResultAlert { TRANS ("An earlier arrival was measured"),
                                 sentence (r.analysisDoubtText) + "\n\n"
                                     + TRANS ("The first arrival that stands clearly above the noise is taken as the loop's. If the loop "
                                              "is acoustic, the later and louder one is likely a reflection; check the placement of "
                                              "loudspeaker and microphone.") };
        case RtlResult::AnalysisDoubt::ambiguousArrival:
            return ResultAlert { TRANS ("The arrival is in doubt"), sentence (r.analysisDoubtText) + "\n\n"
                                                                        + TRANS ("Reduce noise and reflections, or raise the return level.") };
        case RtlResult::AnalysisDoubt::clipped:
            return ResultAlert { TRANS ("The return is clipped"), sentence (r.analysisDoubtText) + "\n\n"
                                                                      + TRANS ("Lower the output or input gain.") };
        case RtlResult::AnalysisDoubt::smearedPeak:
            return ResultAlert { TRANS ("The correlation peak is smeared"),
                                 sentence (r.analysisDoubtText) + "\n\n"
                                     + TRANS ("Two arrivals within a few samples, or a loop that filters the signal heavily, "
                                              "blur the peak.") };
        case RtlResult::AnalysisDoubt::none:
        case RtlResult::AnalysisDoubt::figureNotSupported:
        default: break;
    }

    return std::nullopt;
}
