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
    const auto failure = ResultVerdict::failureOf (r);

    if (failure == ResultVerdict::Failure::none)
        return forValidResult (r);

    ResultAlert alert { ResultVerdict::title (failure), ResultVerdict::advice (failure) };

    if (failure == ResultVerdict::Failure::settingsChanged)
        alert.message = sentence (ResultVerdict::settingsChangeText (r)) + "\n\n" + alert.message;

    if (failure == ResultVerdict::Failure::noDetectableReturn)
    {
        alert.message << "\n\n";

        // The record's defaults (-200 and -250) stand for a level that was never measured.
        if (r.returnLevelDb > -200.0f)
            alert.message << TRANS ("Return level: ") << juce::String ((double) r.returnLevelDb, 1) << " dB\n";

        if (r.noiseFloorDb > -250.0f)
            alert.message << TRANS ("Noise floor: ") << juce::String ((double) r.noiseFloorDb, 1) << " dB\n";

        if (r.analysisDoubt == ResultVerdict::Doubt::figureNotSupported)
            alert.message << "\n"
                          << sentence (r.analysisDoubtText) << "\n";
    }

    return alert;
}

std::optional<ResultAlert> ResultAlert::forValidResult (const RtlResult& r)
{
    // A valid result the analysis itself doubts: say why, as the log does.
    const auto doubt = ResultVerdict::doubtToAlert (r);

    if (! doubt.has_value())
        return std::nullopt;

    const auto reason = r.analysisDoubtText.isNotEmpty() ? r.analysisDoubtText : ResultVerdict::describe (*doubt);
    return ResultAlert { ResultVerdict::title (*doubt), sentence (reason) + "\n\n" + ResultVerdict::advice (*doubt) };
}
