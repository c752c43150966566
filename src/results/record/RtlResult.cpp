/*
 * Maps a stored measurementType number to its display name and to a sort key. A number outside
 * MeasurementType gets an empty name and key 0.
 */
#include "results/record/RtlResult.h"

juce::String measurementTypeName (int storedType)
{
    switch (storedType)
    {
        case static_cast<int> (MeasurementType::none): return "None";
        case static_cast<int> (MeasurementType::electric): return "Electric";
        case static_cast<int> (MeasurementType::acoustic): return "Acoustic";
        case static_cast<int> (MeasurementType::correlation): return "Correlation";
        default: return {};
    }
}

// The four types get distinct keys 0 to 3, so only unknown stored numbers share a key with another
// type.
int measurementTypeSortKey (int storedType)
{
    switch (storedType)
    {
        case static_cast<int> (MeasurementType::none): return 3;
        case static_cast<int> (MeasurementType::electric): return 1;
        case static_cast<int> (MeasurementType::acoustic): return 2;
        case static_cast<int> (MeasurementType::correlation): return 0;
        default: return 0;
    }
}
