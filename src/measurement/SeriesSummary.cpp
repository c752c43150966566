/*
 * Gives the reason a series stopped short in a few words: the device fault's title when the device
 * ended it, otherwise nothing.
 */
#include "measurement/SeriesSummary.h"

juce::String SeriesSummary::whyEndedEarly() const
{
    if (! endedEarly())
        return {};

    switch (ending)
    {
        case Ending::stoppedByUser: return TRANS ("stopped on request");
        case Ending::endedByDevice: return ResultVerdict::title (deviceFault);
        case Ending::deviceUnavailable: return TRANS ("the device is no longer open with an active input and output");
        case Ending::completed:
        default: return {};
    }
}
