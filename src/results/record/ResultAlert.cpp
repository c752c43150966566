#include "results/record/ResultAlert.h"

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

        return ResultAlert { TRANS ("Couldn't reliably detect test signal"), message };
    }

    return std::nullopt;
}
