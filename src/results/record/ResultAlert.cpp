#include "results/record/ResultAlert.h"

std::optional<ResultAlert> ResultAlert::forResult (const RtlResult& r)
{
    const auto failure = ResultVerdict::failureOf (r);

    if (failure == ResultVerdict::Failure::none)
        return std::nullopt;

    ResultAlert alert { ResultVerdict::title (failure), ResultVerdict::advice (failure) };

    if (failure == ResultVerdict::Failure::noDetectableReturn)
    {
        alert.message << "\n\n";

        // The record's defaults (-200 and -250) stand for a level that was never measured.
        if (r.returnLevelDb > -200.0f)
            alert.message << TRANS ("Return level: ") << juce::String ((double) r.returnLevelDb, 1) << " dB\n";

        if (r.noiseFloorDb > -250.0f)
            alert.message << TRANS ("Noise floor: ") << juce::String ((double) r.noiseFloorDb, 1) << " dB\n";
    }

    return alert;
}
