#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "measurement/ArrivalFit.h"
#include "measurement/CorrelationTrace.h"
#include "results/record/RtlResult.h"

#include <memory>
#include <vector>

/** The outcome of one channel's correlation. */
struct CorrelationResult
{
    int latencySamples = -1; // -1 when the correlation failed
    float peak = 0.0f;       // largest magnitude of the raw correlation; 0 when it failed
    int numPeaks = 0;        // values above peakThreshold of the peak; 0 when it failed
    bool inverted = false;   // the correlation is negative at its peak: the loop flips polarity
};

/** Turns a complete capture into the measured figures: per channel the noise floor before
    the pattern, the level of the return, and the cross-correlation with the pulse block over
    the search window; then the best channel, validity and suspicion. Every step is written
    to the application log. */
class CaptureAnalyser
{
public:
    static constexpr int searchWindowFactor = 5;
    static constexpr float peakThreshold = 0.98f;
    static constexpr float minimumReturnAboveNoiseDb = ResultVerdict::minimumReturnAboveNoiseDb;

    /** A figure whose 95 % interval reaches this far either way could be half a sample wrong
        without being rare: such a result is not valid. */
    static constexpr double maxUncertainty = 0.3;

    /** A peak whose residual against the pattern's shape exceeds this share of its energy is
        smeared (two arrivals within a few samples, a loop that filters the pattern heavily). */
    static constexpr double maxMisfit = 0.1;

    /** The capture (one channel per active input) and the pattern it was recorded against;
        both must outlive the analyser. */
    CaptureAnalyser (const juce::AudioBuffer<float>& capture, const juce::AudioBuffer<float>& pattern, int patternOffset);

    /** Adds the analysis figures to a result that already holds the device facts.
        activeInputNames lists the names of the active inputs, in capture channel order.
        With a trace given, it receives the best channel's correlation for a plot (left
        empty when there is no channel). */
    RtlResult analyse (RtlResult result, const juce::StringArray& activeInputNames,
                       bool xrunOccurred, bool extendedMode, CorrelationTrace* trace = nullptr) const;

    struct Window
    {
        int start = 0, end = 0; // [start, end) in capture samples; empty when end <= start
        int size() const noexcept { return end - start; }
    };

    /** From one sample before the pulse block was played to 200 samples past five times the
        reported round trip, or to the end of the capture. */
    Window searchWindow (int reportedRtl) const noexcept;

    /** From the same start to the end of the capture: searched when the search window holds
        no valid return, or when the driver reports no latency at all. */
    Window wholeCapture (int reportedRtl) const noexcept;

    CorrelationResult correlateChannel (const float* data, Window window, int channel) const;
    float calculateReturnLevel (const float* data, Window window) const;

    static void logCorrelationChart (const juce::String& prefix, const float* values, int numValues,
                                     int firstIndex, int count);

    /** The text that logCorrelationChart writes, without the engine's prefix. */
    static juce::String chartLine (const juce::String& prefix, const float* values, int numValues,
                                   int firstIndex, int count);

    static float energy (const float* samples, int n) noexcept;
    static float rms (const float* samples, int n) noexcept;
    static float levelDb (float x) noexcept;
    static bool isSuspect (int latencySamples, int reportedRtl, int numPeaks) noexcept;

    /** For benchmarks that time the sub-sample step: leaves it out of every analysis (message
        thread; not while an analysis runs). */
    static void setSubSampleStepEnabled (bool shouldBeEnabled) noexcept;

    /** The correlation peak of a return exactly minimumReturnAboveNoiseDb above a noise floor:
        the pulse block's energy times the gain such a return has. */
    float validityLimitPeak (float noiseFloorDb) const noexcept;

private:
    /** One channel's figures and its log lines, in the order they are written. */
    struct ChannelFigures
    {
        float noiseFloor = -250.0f;
        float returnLevel = -250.0f;
        CorrelationResult correlation;
        float rawPeak = 0.0f;        // the correlation's largest magnitude, also when it failed
        std::vector<float> envelope; // see CorrelationStatistics::envelope
        int envelopeStep = 1;
        std::vector<int> earlierPeaks; // see ArrivalFit::Input
        juce::StringArray logLines;
    };

    /** Every channel over one window, two threads sharing the channels when it pays. */
    std::vector<ChannelFigures> analyseChannels (Window window, int reportedRtl, bool gatherEnvelopes) const;
    ChannelFigures analyseChannel (int channel, Window window, int reportedRtl, float* scratch,
                                   bool mayUseSecondThread, bool gatherEnvelope) const;

    /** A return that stands clearly above the noise at a positive delay. */
    static bool holdsValidReturn (const ChannelFigures& f) noexcept;
    static int bestChannel (const std::vector<ChannelFigures>& figures) noexcept;
    CorrelationResult correlate (const float* data, Window window, int channel, float* scratch,
                                 bool mayUseSecondThread, juce::StringArray& logLines,
                                 ChannelFigures* envelopeOut = nullptr, ChannelFigures* peaksOut = nullptr) const;

    /** The chosen arrival of a channel that holds a valid return, to a fraction of a sample. */
    ArrivalFit::Outcome fitArrival (const ChannelFigures& f, int channel, Window window) const;

    /** Sets the fractional figure, its uncertainty and the analysis' doubts on a valid result,
        and writes their log lines. */
    void applyFit (RtlResult& result, const ArrivalFit::Outcome& fit, int channel, float rawPeak) const;
    CorrelationTrace makeTrace (const ChannelFigures& f, int channel, Window window, Window normalWindow,
                                bool widened, int reportedRtl, bool valid) const;

    const juce::AudioBuffer<float>& capture;
    const int captureLength;
    const int patternOffset;
    float pulseBlock[200] = {};
    float pulseBlockEnergy = 0.0f;
    float pulseBlockPeakLevel = 0.0f; // the mean of its numPulses largest magnitudes
    std::shared_ptr<const PatternShape> shape;

    JUCE_DECLARE_NON_COPYABLE (CaptureAnalyser)
};
