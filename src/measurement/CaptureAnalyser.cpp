#include "measurement/CaptureAnalyser.h"

#include "measurement/CorrelationKernel.h"
#include "measurement/CorrelationStatistics.h"
#include "measurement/MeasurementLog.h"
#include "measurement/TestPattern.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUORVANE_SSE 1
#else
#define QUORVANE_SSE 0
#endif

static_assert (TestPattern::pulseBlockLength == 200, "the analyser keeps the pulse block in a fixed array");

namespace
{
constexpr int numLargest = TestPattern::numPulses;

/** Keeps the largest magnitudes seen, the way a running list of K values does: append while
    it holds fewer than K, otherwise replace the (first) smallest held value when a larger
    magnitude arrives. The held order decides the order of the final sum, so it is kept. */
struct LargestMagnitudes
{
    float values[numLargest] = {};
    int count = 0;
    int smallestIndex = 0;

    float smallest() const noexcept { return values[smallestIndex]; }

    void findSmallest() noexcept
    {
        smallestIndex = 0;
        for (int k = 1; k < count; ++k)
            if (values[k] < values[smallestIndex])
                smallestIndex = k;
    }

    void add (float magnitude) noexcept
    {
        if (count < numLargest)
        {
            values[count++] = magnitude;
            findSmallest();
        }
        else if (magnitude > smallest())
        {
            values[smallestIndex] = magnitude;
            findSmallest();
        }
    }

    float mean() const noexcept
    {
        float sum = 0.0f;
        for (int k = 0; k < count; ++k)
            sum += values[k];
        return count > 0 ? sum / (float) count : 0.0f;
    }
};

/** Largest magnitude of 32 samples; a non-number never wins, exactly as in a plain comparison. */
inline float largestMagnitudeOf32 (const float* x) noexcept
{
#if QUORVANE_SSE
    const __m128 signMask = _mm_set1_ps (-0.0f);
    __m128 m = _mm_setzero_ps();
    for (int k = 0; k < 32; k += 4)
        m = _mm_max_ps (_mm_andnot_ps (signMask, _mm_loadu_ps (x + k)), m);
    m = _mm_max_ps (_mm_movehl_ps (m, m), m);
    m = _mm_max_ss (_mm_shuffle_ps (m, m, 1), m);
    return _mm_cvtss_f32 (m);
#else
    float m = 0.0f;
    for (int k = 0; k < 32; ++k)
        if (std::abs (x[k]) > m)
            m = std::abs (x[k]);
    return m;
#endif
}

/** The pulse block's shape is the same for every measurement: made once, shared. */
std::shared_ptr<const PatternShape> shapeFor (const float* pulseBlock)
{
    static std::mutex lock;
    static std::vector<float> block;
    static std::shared_ptr<const PatternShape> shape;

    const std::lock_guard<std::mutex> guard (lock);
    if (shape == nullptr || ! std::equal (block.begin(), block.end(), pulseBlock))
    {
        block.assign (pulseBlock, pulseBlock + TestPattern::pulseBlockLength);
        shape = std::make_shared<PatternShape> (pulseBlock, TestPattern::pulseBlockLength);
    }
    return shape;
}

const juce::String plusMinus (juce::CharPointer_UTF8 ("\xc2\xb1 "));

std::atomic<bool> subSampleStepEnabled { true };

/** At most this many earlier peaks per channel are examined as arrivals (the earliest ones). */
constexpr size_t maxEarlierPeaks = 256;

juce::String chartCharacter (float x)
{
    if (x == 1.0f)
        return juce::String::charToString ((juce::juce_wchar) 0x2588);
    if (x >= CaptureAnalyser::peakThreshold)
        return juce::String::charToString ((juce::juce_wchar) 0x2593);
    if (x >= 0.8f)
        return "#";
    if (x >= 0.6f)
        return "O";
    if (x >= 0.45f)
        return "o";
    if (x >= 0.3f)
        return "=";
    if (x >= 0.15f)
        return "-";
    if (x >= 0.05f)
        return juce::String::charToString ((juce::juce_wchar) 0x00b7);
    return " ";
}
} // namespace

CaptureAnalyser::CaptureAnalyser (const juce::AudioBuffer<float>& captureToUse, const juce::AudioBuffer<float>& pattern,
                                  int offset)
    : capture (captureToUse), captureLength (captureToUse.getNumSamples()), patternOffset (offset)
{
    // A copy of the pulse block, with silence wherever the pattern is too short to hold it.
    for (int j = 0; j < TestPattern::pulseBlockLength; ++j)
    {
        const auto index = patternOffset + j;
        pulseBlock[j] = (index >= 0 && index < pattern.getNumSamples() && pattern.getNumChannels() > 0)
                          ? pattern.getSample (0, index)
                          : 0.0f;
    }

    pulseBlockEnergy = energy (pulseBlock, TestPattern::pulseBlockLength);

    LargestMagnitudes largest;
    for (auto x : pulseBlock)
        largest.add (std::abs (x));
    pulseBlockPeakLevel = largest.mean();
    shape = shapeFor (pulseBlock);
}

CaptureAnalyser::Window CaptureAnalyser::searchWindow (int reportedRtl) const noexcept
{
    // In 64 bits: a driver may report anything, and five times it must not wrap around.
    const auto start = (juce::int64) patternOffset - 1;
    const auto end = std::min ((juce::int64) captureLength,
                               (juce::int64) patternOffset + (juce::int64) searchWindowFactor * reportedRtl
                                   + TestPattern::pulseBlockLength);
    return { (int) start, (int) std::max (end, (juce::int64) -1) };
}

CaptureAnalyser::Window CaptureAnalyser::wholeCapture (int reportedRtl) const noexcept
{
    return { searchWindow (reportedRtl).start, captureLength };
}

RtlResult CaptureAnalyser::analyse (RtlResult result, const juce::StringArray& activeInputNames,
                                    bool xrunOccurred, bool extendedMode, CorrelationTrace* trace) const
{
    const auto reportedRtl = result.deviceInputLatencySamples + result.deviceOutputLatencySamples;
    const auto window = searchWindow (reportedRtl);
    auto figures = analyseChannels (window, reportedRtl, trace != nullptr);

    for (auto& f : figures)
        for (auto& line : f.logLines)
            MeasurementLog::write (line);

    // A driver that reports nothing, or far too little, puts the return beyond the window:
    // that is exactly what an engineer needs to see, so search the rest of the capture too.
    // A window that holds a valid return keeps its figures untouched.
    const auto windowHoldsReturn = std::any_of (figures.begin(), figures.end(), holdsValidReturn);
    const auto whole = wholeCapture (reportedRtl);
    bool widened = false;

    if ((! windowHoldsReturn || reportedRtl <= 0) && whole.end > window.end && whole.size() > 0)
    {
        MeasurementLog::write ("Search window (capture samples " + juce::String (window.start) + " to "
                               + juce::String (window.end) + ") "
                               + (reportedRtl <= 0 ? "is bounded by a reported RTL of " + juce::String (reportedRtl)
                                                   : juce::String ("holds no valid return"))
                               + ": searching the whole capture (to sample " + juce::String (whole.end) + ")");

        auto wholeFigures = analyseChannels (whole, reportedRtl, trace != nullptr);

        for (auto& f : wholeFigures)
            for (auto& line : f.logLines)
                MeasurementLog::write (line);

        if (std::any_of (wholeFigures.begin(), wholeFigures.end(), holdsValidReturn))
        {
            // Searching the whole capture does not mean the return lay beyond the window: a
            // driver that reports nothing gets the whole capture searched whatever the delay.
            const auto wholeBest = bestChannel (wholeFigures);
            const auto beyond = wholeFigures[(size_t) wholeBest].correlation.latencySamples + 1 >= window.size();

            if (beyond || ! windowHoldsReturn)
                figures = std::move (wholeFigures);

            widened = beyond;
            MeasurementLog::write (beyond ? "Result from the whole capture: the return lies beyond the search window"
                                          : "Result from the whole capture: the return lies within the search window");
        }
        else
        {
            MeasurementLog::write ("No valid return in the whole capture either: result from the search window");
        }
    }

    const auto best = bestChannel (figures);
    const auto bestCorrelation = best >= 0 ? figures[(size_t) best].correlation : CorrelationResult {};

    result.xRunOccurred = xrunOccurred;
    result.returnLevelDb = best >= 0 ? figures[(size_t) best].returnLevel : 0.0f;
    result.noiseFloorDb = best >= 0 ? figures[(size_t) best].noiseFloor : 0.0f;
    result.correlationFactor = bestCorrelation.peak;
    result.activeInput = best >= 0 ? activeInputNames[best] : juce::String();
    result.extendedMode = extendedMode;
    result.invertedPolarity = best >= 0 && bestCorrelation.inverted && holdsValidReturn (figures[(size_t) best]);
    result.widenedSearch = widened;

    if (result.returnLevelDb > result.noiseFloorDb + minimumReturnAboveNoiseDb
        && bestCorrelation.latencySamples > 0 && ! xrunOccurred)
    {
        result.latencySamples = bestCorrelation.latencySamples;
        result.validMeasurement = true;
    }

    if (result.validMeasurement && subSampleStepEnabled.load())
    {
        // A return cut short by the end of the recording has a peak of another shape: its
        // whole-sample figure stands, but no fraction is given for it.
        const auto& f = figures[(size_t) best];
        const auto searched = widened ? whole : window;
        if (searched.start + bestCorrelation.latencySamples + 1 + TestPattern::pulseBlockLength <= captureLength)
            applyFit (result, fitArrival (f, best, searched), best, f.correlation.peak);
        else
            MeasurementLog::write ("Ch = " + juce::String (best) + ", the return runs past the end of the recording: no sub-sample figure");
    }

    result.suspectReasons = ResultVerdict::suspectReasonsOf (result.latencySamples, reportedRtl, bestCorrelation.numPeaks, widened);

    if (const auto doubt = ResultVerdict::suspicionOf (result.analysisDoubt))
        result.suspectReasons.add (*doubt);

    result.suspectResult = result.suspectReasons.any();

    if (trace != nullptr)
    {
        *trace = best >= 0 ? makeTrace (figures[(size_t) best], best, widened ? whole : window, window, widened,
                                        reportedRtl, result.validMeasurement)
                           : CorrelationTrace {};
        if (result.validMeasurement)
            trace->peakDelay = result.latencySamples;
    }

    return result;
}

void CaptureAnalyser::setSubSampleStepEnabled (bool shouldBeEnabled) noexcept { subSampleStepEnabled = shouldBeEnabled; }

float CaptureAnalyser::validityLimitPeak (float noiseFloorDb) const noexcept
{
    // The return level is the mean of the largest magnitudes relative to the output level; a
    // return of gain g has g times the pulse block's, and a correlation peak of g times its energy.
    if (! (pulseBlockPeakLevel > 0.0f))
        return 0.0f;

    const auto limitDb = noiseFloorDb + minimumReturnAboveNoiseDb + TestPattern::outputLevelDb;
    const auto gain = std::pow (10.0f, limitDb / 20.0f) / pulseBlockPeakLevel;
    return pulseBlockEnergy * gain;
}

CorrelationTrace CaptureAnalyser::makeTrace (const ChannelFigures& f, int channel, Window window, Window normalWindow,
                                             bool widened, int reportedRtl, bool valid) const
{
    CorrelationTrace t;
    t.channel = channel;
    t.samplesPerValue = f.envelopeStep;
    t.windowStartDelay = window.start - patternOffset;
    t.windowEndDelay = std::max (window.start, window.end) - patternOffset;
    t.widened = widened;
    t.normalWindowEndDelay = std::max (normalWindow.start, normalWindow.end) - patternOffset;
    t.peakDelay = f.correlation.latencySamples;
    t.inverted = f.correlation.inverted;
    t.threshold = peakThreshold;
    t.reportedRtl = reportedRtl;
    t.numPeaks = f.correlation.numPeaks;
    t.valid = valid;

    // An xrun spoils a result but not the return that was found: only a channel without a
    // valid return is measured against the level one would need.
    auto scale = f.rawPeak;
    if (! holdsValidReturn (f))
    {
        const auto limit = validityLimitPeak (f.noiseFloor);
        if (limit > scale)
        {
            scale = limit;
            t.scaledToValidityLimit = true;
        }
    }

    t.values = CorrelationTrace::scaled (f.envelope, scale);
    return t;
}

std::vector<CaptureAnalyser::ChannelFigures> CaptureAnalyser::analyseChannels (Window window, int reportedRtl,
                                                                               bool gatherEnvelopes) const
{
    const auto numChannels = capture.getNumChannels();
    const auto n = std::max (0, window.size());

    // The channels are independent: with enough work, two threads take them in turn, and
    // their log lines are written afterwards, in channel order.
    std::vector<ChannelFigures> figures ((size_t) numChannels);
    std::atomic<int> nextChannel { 0 };

    const auto work = [&] (bool mayUseSecondThread) {
        juce::HeapBlock<float> scratch ((size_t) std::max (1, n));
        for (int c; (c = nextChannel++) < numChannels;)
            figures[(size_t) c] = analyseChannel (c, window, reportedRtl, scratch.get(), mayUseSecondThread, gatherEnvelopes);
    };

    // The plain loop stays what it is: one lag at a time, on one thread.
    const bool parallel = numChannels >= 2
                       && CorrelationKernel::getActivePath() != CorrelationKernel::Path::scalar
                       && (long long) n * TestPattern::pulseBlockLength >= CorrelationKernel::multiThreadThreshold
                       && std::thread::hardware_concurrency() >= 2;
    bool helped = false;

    if (parallel)
    {
        try
        {
            std::thread helper ([&] { work (false); });
            helped = true;
            work (false);
            helper.join();
        }
        catch (...)
        {
        }
    }

    if (! helped)
        work (true);

    return figures;
}

bool CaptureAnalyser::holdsValidReturn (const ChannelFigures& f) noexcept
{
    return f.returnLevel > f.noiseFloor + minimumReturnAboveNoiseDb && f.correlation.latencySamples > 0;
}

int CaptureAnalyser::bestChannel (const std::vector<ChannelFigures>& figures) noexcept
{
    // The loop-back input is the strongest of the channels that hold a valid return: an unused
    // input that only hisses can correlate more than a clean return far below it. Only when no
    // channel holds one, the strongest of all. Ties keep the earlier channel.
    const auto strongest = [&] (bool validOnly) {
        int best = -1;
        float bestPeak = -1.0f;

        for (size_t c = 0; c < figures.size(); ++c)
        {
            if (validOnly && ! holdsValidReturn (figures[c]))
                continue;

            if (figures[c].correlation.peak > bestPeak)
            {
                best = (int) c;
                bestPeak = figures[c].correlation.peak;
            }
        }

        return best;
    };

    const auto valid = strongest (true);
    return valid >= 0 ? valid : strongest (false);
}

CaptureAnalyser::ChannelFigures CaptureAnalyser::analyseChannel (int channel, Window window, int reportedRtl,
                                                                 float* scratch, bool mayUseSecondThread,
                                                                 bool gatherEnvelope) const
{
    ChannelFigures f;
    const auto* data = capture.getReadPointer (channel);
    f.noiseFloor = levelDb (rms (data, std::min (patternOffset - 1, captureLength)));
    f.returnLevel = calculateReturnLevel (data, window);

    f.logLines.add ("Auto-correlation detection method, reported RTL = " + juce::String (reportedRtl) + ", "
                    + "return level = " + juce::String (f.returnLevel, 1) + "dB, "
                    + "noise floor = " + juce::String (f.noiseFloor, 1) + "dB");

    f.correlation = correlate (data, window, channel, scratch, mayUseSecondThread, f.logLines,
                               gatherEnvelope ? &f : nullptr, &f);

    // Only a real return has a polarity worth reporting: right after its "measured RTL" line.
    if (f.correlation.inverted && holdsValidReturn (f))
        f.logLines.insert (3, "Ch = " + juce::String (channel) + ", return polarity inverted: the loop flips the signal");

    return f;
}

bool CaptureAnalyser::isSuspect (int latencySamples, int reportedRtl, int numPeaks) noexcept
{
    return ResultVerdict::suspectReasonsOf (latencySamples, reportedRtl, numPeaks, false).any();
}

CorrelationResult CaptureAnalyser::correlateChannel (const float* data, Window window, int channel) const
{
    juce::HeapBlock<float> scratch ((size_t) std::max (1, window.size()));
    juce::StringArray lines;
    const auto result = correlate (data, window, channel, scratch.get(), true, lines);

    for (auto& line : lines)
        MeasurementLog::write (line);

    return result;
}

CorrelationResult CaptureAnalyser::correlate (const float* data, Window window, int channel, float* c,
                                              bool mayUseSecondThread, juce::StringArray& logLines,
                                              ChannelFigures* envelopeOut, ChannelFigures* peaksOut) const
{
    const auto n = std::max (0, window.size());
    const auto prefix = "Ch = " + juce::String (channel);

    CorrelationStatistics stats;
    stats.gatherEnvelope = envelopeOut != nullptr;
    stats.run (pulseBlock, TestPattern::pulseBlockLength, data + window.start, captureLength - window.start, c, n,
               mayUseSecondThread);

    const auto peak = stats.peak;
    const auto peakIndex = stats.peakIndex;
    const auto avg = n > 0 ? (float) (stats.sum / n) : 0.0f;
    const auto numPeaks = stats.countNearPeak (c, peakThreshold);

    if (envelopeOut != nullptr)
    {
        envelopeOut->rawPeak = std::isfinite (peak) ? peak : 0.0f;
        envelopeOut->envelope = std::move (stats.envelope);
        envelopeOut->envelopeStep = stats.envelopeStep;
    }

    logLines.add (prefix + ", correlation avg = " + juce::String (avg, 5)
                  + ", correlation peak = " + juce::String (peak, 5)
                  + ", correlation peak index = " + juce::String (peakIndex)
                  + ", number of peaks = " + juce::String (numPeaks)
                  + ", test pattern start = " + juce::String (patternOffset)
                  + ", test pattern length = " + juce::String (TestPattern::pulseBlockLength));

    const auto chartPrefix = prefix + ", correlation chart: ";

    if (peakIndex > 1 && peakIndex < n)
    {
        // A return of the opposite sign correlates just as strongly, negatively.
        const auto inverted = c[peakIndex] < 0.0f;

        // Peaks before the largest one that may be an earlier arrival of their own: those that
        // come within half of the validity line (ArrivalFit decides, on exact sums).
        if (peaksOut != nullptr)
        {
            peaksOut->earlierPeaks = stats.localMaximaAbove (c, 0.5f * validityLimitPeak (peaksOut->noiseFloor),
                                                             peakIndex - ArrivalFit::mainLobe, maxEarlierPeaks);
        }

        // Only the charted values need normalising.
        const auto chartStart = (peakIndex - 1) - TestPattern::pulseBlockLength / 2;
        stats.makeExact (c, chartStart, chartStart + TestPattern::pulseBlockLength);
        stats.normalise (c, chartStart, chartStart + TestPattern::pulseBlockLength);
        logLines.add (prefix + ", measured RTL = " + juce::String (peakIndex - 1));
        logLines.add (chartLine (chartPrefix, c, n, chartStart, TestPattern::pulseBlockLength));
        return { peakIndex - 1, peak, numPeaks, inverted };
    }

    stats.makeExact (c, 0, n);
    stats.normalise (c, 0, n);
    logLines.add (prefix + ", correlation failed - no RTL measurement");
    logLines.add (chartLine (chartPrefix, c, n, 0, n));
    return {};
}

float CaptureAnalyser::calculateReturnLevel (const float* data, Window window) const
{
    LargestMagnitudes largest;
    const auto end = std::min (window.end, captureLength);
    int i = std::max (0, window.start);

    // Only a magnitude above the smallest held one can change the list, so once the list is
    // full, blocks of samples that hold none are skipped whole.
    for (; i < end && largest.count < numLargest; ++i)
        largest.add (std::abs (data[i]));

    for (; i + 32 <= end; i += 32)
        if (largestMagnitudeOf32 (data + i) > largest.smallest())
            for (int k = 0; k < 32; ++k)
                largest.add (std::abs (data[i + k]));

    for (; i < end; ++i)
        largest.add (std::abs (data[i]));

    return levelDb (largest.mean()) - TestPattern::outputLevelDb;
}

void CaptureAnalyser::logCorrelationChart (const juce::String& prefix, const float* values, int numValues,
                                           int firstIndex, int count)
{
    MeasurementLog::write (chartLine (prefix, values, numValues, firstIndex, count));
}

juce::String CaptureAnalyser::chartLine (const juce::String& prefix, const float* values, int numValues,
                                         int firstIndex, int count)
{
    juce::String text;
    const auto end = std::min ((juce::int64) firstIndex + std::max (count, 1), (juce::int64) numValues);
    text.preallocateBytes ((size_t) std::max ((juce::int64) 0, end - std::max (firstIndex, 0)) * 3 + 1);

    for (auto i = (juce::int64) std::max (firstIndex, 0); i < end; ++i)
        text += chartCharacter (std::abs (values[i]));

    return prefix + "| " + text + " |";
}

float CaptureAnalyser::energy (const float* samples, int n) noexcept
{
    // Eight partial sums: any order of the single-precision sum of squares will do.
    float partial[8] = {};
    int i = 0;

    for (; i + 8 <= n; i += 8)
        for (int k = 0; k < 8; ++k)
            partial[k] += samples[i + k] * samples[i + k];

    float sum = 0.0f;
    for (; i < n; ++i)
        sum += samples[i] * samples[i];

    for (auto p : partial)
        sum += p;

    return sum;
}

float CaptureAnalyser::rms (const float* samples, int n) noexcept
{
    return n > 0 ? std::sqrt (energy (samples, n) / (float) n) : 0.0f;
}

float CaptureAnalyser::levelDb (float x) noexcept
{
    return x > 0.0f ? 20.0f * std::log10 (x) : -250.0f;
}

ArrivalFit::Outcome CaptureAnalyser::fitArrival (const ChannelFigures& f, int channel, Window window) const
{
    ArrivalFit::Input in;
    in.data = capture.getReadPointer (channel) + window.start;
    in.samplesBefore = window.start;
    in.samplesAfter = captureLength - window.start;
    in.pulseBlock = pulseBlock;
    in.shape = shape.get();
    in.strongestLag = f.correlation.latencySamples + 1;
    in.earlierPeaks = f.earlierPeaks;
    in.validityLine = validityLimitPeak (f.noiseFloor);

    // The noise's slope: from the correlation over the recording before the pattern, as much of
    // it as lies within a few thousand samples of the pattern.
    const auto halfWidth = shape->getKernel().getHalfWidth();
    const auto lastLag = -TestPattern::pulseBlockLength - (window.start - (patternOffset - 1));
    const auto firstLag = std::max (-window.start, lastLag - 2048 - 2 * halfWidth);
    auto fit = ArrivalFit::fit (in);
    const auto noise = ArrivalFit::noiseSlopeVariance (in, firstLag, lastLag - firstLag + 1, fit.delay - std::floor (fit.delay));
    fit.uncertainty = ArrivalFit::uncertaintyOf (fit, noise);
    return fit;
}

void CaptureAnalyser::applyFit (RtlResult& result, const ArrivalFit::Outcome& fit, int channel, float rawPeak) const
{
    const auto prefix = "Ch = " + juce::String (channel) + ", ";
    using Doubt = RtlResult::AnalysisDoubt;

    const auto setDoubt = [&] (Doubt doubt, const juce::String& text) {
        if (result.analysisDoubt == Doubt::none)
        {
            result.analysisDoubt = doubt;
            result.analysisDoubtText = text;
        }
        MeasurementLog::write (prefix + text);
    };

    // A figure the peak cannot fix to half a sample is no figure: the worst a measurement can do
    // is to be confidently wrong.
    if (! (fit.uncertainty < maxUncertainty))
    {
        setDoubt (Doubt::figureNotSupported, "the correlation peak cannot fix the latency to half a sample (95 % interval " + plusMinus
                                                 + juce::String (fit.uncertainty, 2) + " samples): no valid result");
        result.latencySamples = -1;
        result.validMeasurement = false;
        return;
    }

    result.latencySamples = fit.lag - 1;
    // To a millionth of a sample, far below what any loop resolves: a figure of that many decimals
    // reads back from the archive's text as the very same number.
    const auto micro = [] (double x) { return std::round (x * 1.0e6) / 1.0e6; };
    result.latencyFractionalSamples = micro (fit.delay - 1.0);
    result.latencyUncertaintySamples = micro (fit.uncertainty);

    MeasurementLog::write (prefix + "sub-sample RTL = " + juce::String (result.latencyFractionalSamples, 3) + " " + plusMinus
                           + juce::String (fit.uncertainty, 3) + " samples (95 %)");

    if (fit.earlierArrival)
    {
        // The correlation factor is the correlation at the measured offset: the earlier arrival's.
        result.correlationFactor = (float) std::abs (fit.amplitude);

        const auto louderDb = 20.0 * std::log10 (std::abs ((double) rawPeak) / std::max (1.0e-30, std::abs (fit.amplitude)));
        setDoubt (Doubt::earlierArrival, "an earlier arrival at " + juce::String (fit.lag - 1) + " samples was measured; a later one at "
                                             + juce::String (fit.strongestLag - 1) + " samples is " + juce::String (louderDb, 1)
                                             + " dB louder (a reflection?)");
    }

    if (fit.ambiguous)
        setDoubt (Doubt::ambiguousArrival, "the peak at " + juce::String (fit.ambiguousLag - 1)
                                               + " samples lies close to the line between an earlier arrival and a side lobe of a later one");

    if (fit.clipped)
        setDoubt (Doubt::clipped, "the return is clipped");

    if (fit.misfit > maxMisfit)
        setDoubt (Doubt::smearedPeak, "the correlation peak's shape departs from the test pattern's (residual "
                                          + juce::String (100.0 * fit.misfit, 0) + " % of the peak's energy)");
}
