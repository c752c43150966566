/*
 * Shows the latest RtlResult in a fixed-size panel: value labels with captions painted beside
 * them, a fraction label with the sub-sample figure, a suspect mark, and a polarity mark and an
 * unreported-latency note that share one row. showResult fills these from the latest result and,
 * when asked, puts the stored result and the difference into tooltips; clearResult puts "--" in
 * the values and hides or empties the marks. All positions are fixed pixel rectangles set in the
 * constructor or showResult, matching the caption coordinates in paint, so a moved label needs its
 * caption moved too.
 */
#include "gui/MostRecentResultPanel.h"

#include <cmath>

// These texts pass through TRANS where used, so their exact wording is the key a translation is
// looked up by.
const char* const MostRecentResultPanel::suspectTooltip =
    "The measured figure is very different from what the driver reports.\n\n"
    "This may be a legitimate result due to the driver incorrectly reporting latency figures. "
    "On the other hand, it might be due to a noisy environment, additional DSP effects (e.g. spatial audio), "
    "or an issue with the driver. If you consistently measure the same RTL, then it may well be a legitimate result.\n\n"
    "If you are on a PC then please note that the latencies for Windows Audio can be far greater than what is "
    "reported and this will flag the result as suspicious.\n\n"
    "If your are on a Mac and using the internal microphone with ambient noise reduction enabled, this may introduce addtional latency.";

const char* const MostRecentResultPanel::suspectMarkText = "Suspect: see details";

const char* const MostRecentResultPanel::polarityTooltip =
    "The returned signal has the opposite polarity of the test signal: somewhere in the loop the signal is "
    "inverted (for example a cable with swapped pins, or an inverting input or output stage).\n\n"
    "The latency figure is not affected.";

const char* const MostRecentResultPanel::fractionTooltip =
    "The measured latency to a fraction of a sample, and the half-width of its 95 % interval: the true latency lies "
    "within that distance of the figure in 95 of 100 measurements like this one.\n\n"
    "It comes from the shape of the correlation peak and the noise around it. The figure in the box is the whole "
    "sample at the correlation's peak.";

namespace
{
// Shown in place of any value that is missing or invalid.
const juce::String noValue ("--");

// Only a plus is added: a negative number already carries its minus sign, and zero gets no sign.
juce::String withSign (bool positive, const juce::String& number)
{
    return (positive ? "+" : "") + number;
}
} // namespace

MostRecentResultPanel::MostRecentResultPanel()
{
    // Each value label sits in an 80-pixel column at x 125, in rows that line up with the captions
    // drawn in paint.
    setUpLabel (sampleRateLabel, 15.0f, { 125, 192, 80, 24 });
    setUpLabel (bufferSizeLabel, 15.0f, { 125, 224, 80, 24 });
    setUpLabel (rtlSamplesLabel, 20.0f, { 125, 62, 80, 32 });
    setUpLabel (returnLevelLabel, 15.0f, { 125, 256, 80, 24 });
    setUpLabel (noiseFloorLabel, 15.0f, { 125, 288, 80, 24 });
    setUpLabel (rtlMsecLabel, 20.0f, { 125, 102, 80, 24 });
    setUpLabel (reportedLabel, 15.0f, { 125, 160, 80, 24 });
    setUpLabel (suspectLabel, 15.0f, { 108, 128, 114, 24 });

    // Only the labels in valueLabels get the white boxes; the fraction, suspect and polarity
    // labels keep their own colours.
    for (auto* label : valueLabels())
    {
        label->setColour (juce::Label::backgroundColourId, juce::Colours::white);
        label->setColour (juce::Label::textColourId, juce::Colours::black);
    }

    // The suspect label is the verdict's visible mark: a short text in yellow over the hover
    // area whose tooltip explains it. It has no text while hidden.
    suspectLabel.setColour (juce::Label::textColourId, juce::Colour (0xffffff00));
    suspectLabel.setTooltip (TRANS (suspectTooltip));
    suspectLabel.setVisible (false);

    // Beside the whole figure, over the "RTL:" caption: the space between the title and it is free.
    setUpLabel (fractionLabel, 13.0f, { 6, 66, 117, 20 });
    // Overrides the centring from setUpLabel so the fraction ends next to the whole figure's box.
    fractionLabel.setJustificationType (juce::Justification::centredRight);
    fractionLabel.setColour (juce::Label::textColourId, juce::Colour (0xffd0d0d0));
    fractionLabel.setTooltip (TRANS (fractionTooltip));

    setUpLabel (polarityLabel, 12.0f, { 8, 313, 272, 18 });
    polarityLabel.setColour (juce::Label::textColourId, juce::Colour (0xffffa500));
    polarityLabel.setText (TRANS ("Inverted polarity"), juce::dontSendNotification);
    polarityLabel.setTooltip (TRANS (polarityTooltip));
    polarityLabel.setVisible (false);

    // The note starts hidden; these bounds are the full row, and showResult narrows them when the
    // polarity mark shows.
    addChildComponent (unreportedNote);
    unreportedNote.setBounds (8, 313, 272, 18);

    // The size matches the rounded rectangle painted in paint with a 2-pixel margin.
    setSize (288, 334);
}

MostRecentResultPanel::~MostRecentResultPanel() = default;

// Adds the label as a visible child; labels that must start hidden are hidden afterwards, as the
// suspect and polarity labels are.
void MostRecentResultPanel::setUpLabel (juce::Label& label, float fontHeight, juce::Rectangle<int> bounds)
{
    addAndMakeVisible (label);
    label.setFont (juce::Font (fontHeight).withTypefaceStyle ("Regular"));
    label.setJustificationType (juce::Justification::centred);
    label.setEditable (false, false, false);
    label.setBounds (bounds);
}

// The list that clearResult and showResult walk to reset texts or tooltips; a new value label must
// be added here to be reset too.
juce::Array<juce::Label*> MostRecentResultPanel::valueLabels()
{
    return { &rtlSamplesLabel, &rtlMsecLabel, &reportedLabel, &sampleRateLabel,
             &bufferSizeLabel, &returnLevelLabel, &noiseFloorLabel };
}

double MostRecentResultPanel::latencyMilliseconds (const RtlResult& result)
{
    // Example: 480 samples at 48000 Hz gives 10 ms.
    return result.latencySamples * 1000.0 / result.sampleRateHz;
}

juce::String MostRecentResultPanel::levelText (float levelDb)
{
    const juce::String text ((double) levelDb, 1);
    // Rounding a small negative level such as -0.04 dB gives "-0.0", which is shown as "0.0".
    return text == "-0.0" ? juce::String ("0.0") : text;
}

juce::String MostRecentResultPanel::latencyComponentsText (const RtlResult& r)
{
    juce::String text ("Latency components:\n\n");
    text << "- Input latency = " << r.deviceInputLatencySamples << "\n"
         << "- Output latency = " << r.deviceOutputLatencySamples << "\n";

    // Only for a CoreAudio device, compared case-insensitively, are the driver's detailed figures
    // added.
    if (r.deviceTypeName.equalsIgnoreCase ("CoreAudio"))
    {
        text << "\n- Input device latency = " << r.coreAudioDeviceInputLatency << "\n"
             << "- Input safety offset = " << r.coreAudioInputSafetyOffset << "\n"
             << "- Input buffer frame size = " << r.coreAudioInputBufferFrameSize << "\n"
             << "- Input stream latency = " << r.coreAudioInputStreamLatency << "\n"
             << "\n- Output device latency = " << r.coreAudioDeviceOutputLatency << "\n"
             << "- Output safety offset = " << r.coreAudioOutputSafetyOffset << "\n"
             << "- Output buffer frame size = " << r.coreAudioOutputBufferFrameSize << "\n"
             << "- Output stream latency = " << r.coreAudioOutputStreamLatency << "\n";
    }

    return text;
}

void MostRecentResultPanel::clearResult()
{
    for (auto* label : valueLabels())
    {
        label->setText (noValue, juce::dontSendNotification);
        label->setTooltip ({});
    }

    showSuspectMark (false);
    polarityLabel.setVisible (false);
    unreportedNote.clear();
    fractionLabel.setText ({}, juce::dontSendNotification);
}

juce::String MostRecentResultPanel::fractionText (const RtlResult& r)
{
    // Empty when the measurement is invalid, the fractional latency is negative, or the
    // uncertainty is not positive; the negated comparison also treats a NaN uncertainty as not
    // positive.
    if (! r.validMeasurement || r.latencyFractionalSamples < 0.0 || ! (r.latencyUncertaintySamples > 0.0))
        return {};

    // As many decimals as the uncertainty's first significant digit needs, two at least.
    int decimals = 2;
    // Adds a decimal while the uncertainty is below 0.95 units of the last shown place, up to
    // four. Example: 0.03 keeps 2; 0.004 is below 0.0095 but not below 0.00095, so 3; 0.0096 keeps
    // 2 and shows as 0.01. Figure and uncertainty use the same count of decimals.
    while (decimals < 4 && r.latencyUncertaintySamples < 0.95 * std::pow (10.0, -decimals))
        ++decimals;

    return juce::String (r.latencyFractionalSamples, decimals) + juce::String (juce::CharPointer_UTF8 (" \xc2\xb1 "))
         + juce::String (r.latencyUncertaintySamples, decimals);
}

void MostRecentResultPanel::showSuspectMark (bool shouldShow)
{
    // Hiding also clears the text, so a hidden mark never holds a stale verdict.
    suspectLabel.setText (shouldShow ? TRANS (suspectMarkText) : juce::String(), juce::dontSendNotification);
    suspectLabel.setVisible (shouldShow);
}

juce::String MostRecentResultPanel::suspectTooltipFor (const RtlResult& result)
{
    // The analysis' own doubt first, as it wrote it to the log.
    if (result.analysisDoubtText.isNotEmpty() && result.analysisDoubt != RtlResult::AnalysisDoubt::none)
    {
        // First letter capitalised and a full stop added. The recursion runs on a copy with the
        // doubt cleared, so it goes one level deep and then appends the widened-search reason or
        // the general text.
        auto doubt = result.analysisDoubtText.substring (0, 1).toUpperCase() + result.analysisDoubtText.substring (1) + ".";
        auto rest = result;
        rest.analysisDoubt = RtlResult::AnalysisDoubt::none;
        return doubt + "\n\n" + suspectTooltipFor (rest);
    }

    // Without a widened search only the general explanation follows.
    if (! result.widenedSearch)
        return TRANS (suspectTooltip);

    // The reason depends on whether the driver reports any round-trip latency at all.
    const auto why = result.reportedRoundTripSamples() <= 0
                       ? TRANS ("The driver reports no latency at all, so the whole recording was searched for the return.")
                       : TRANS ("The return lies beyond five times the latency that the driver reports: it was found by "
                                "searching the whole recording.");
    return why + "\n\n" + TRANS (suspectTooltip);
}

// Both results are taken by value; stored is read only when compareWithStored is true.
void MostRecentResultPanel::showResult (RtlResult latest, RtlResult stored, bool compareWithStored)
{
    const auto& l = latest;
    const auto& s = stored;

    const auto reported = l.deviceInputLatencySamples + l.deviceOutputLatencySamples;
    // A reported total under one sample shows "--".
    reportedLabel.setText (reported >= 1 ? juce::String (reported) : noValue, juce::dontSendNotification);
    // Shown in kHz with one decimal, e.g. 44100 shows "44.1"; zero or less shows "--".
    sampleRateLabel.setText (l.sampleRateHz > 0.0 ? juce::String (l.sampleRateHz / 1000.0, 1) : noValue, juce::dontSendNotification);
    bufferSizeLabel.setText (l.bufferSizeSamples > 0 ? juce::String (l.bufferSizeSamples) : noValue, juce::dontSendNotification);
    // Levels at or beyond these thresholds count as no figure and show "--".
    returnLevelLabel.setText (l.returnLevelDb < -199.9f ? noValue : levelText (l.returnLevelDb), juce::dontSendNotification);
    noiseFloorLabel.setText (l.noiseFloorDb > -249.9f ? juce::String ((double) l.noiseFloorDb, 1) : noValue, juce::dontSendNotification);

    if (l.validMeasurement)
    {
        const auto latestMs = latencyMilliseconds (l);
        rtlSamplesLabel.setText (juce::String (l.latencySamples), juce::dontSendNotification);
        rtlMsecLabel.setText (juce::String (latestMs, 3), juce::dontSendNotification);

        const auto components = latencyComponentsText (l);

        if (compareWithStored)
        {
            const auto storedMs = latencyMilliseconds (s);
            const auto deltaMs = latestMs - storedMs;

            // Each tooltip holds the stored figure and, for the latency, the signed difference
            // from it.
            rtlSamplesLabel.setTooltip ("Stored: " + juce::String (s.latencySamples)
                                        + "\nDelta: " + withSign (l.latencySamples > s.latencySamples, juce::String (l.latencySamples - s.latencySamples)));
            // Multiplying a millisecond difference by 343, the speed of sound in metres per
            // second, gives the distance sound travels in millimetres: 0.5 ms shows 171.5 mm.
            rtlMsecLabel.setTooltip ("Stored: " + juce::String (storedMs, 3)
                                     + "\nDelta: " + withSign (latestMs > storedMs, juce::String (deltaMs, 3))
                                     + " msec (" + juce::String (deltaMs * 343.0, 1) + " mm)");
            reportedLabel.setTooltip ("Stored: " + juce::String (s.deviceInputLatencySamples + s.deviceOutputLatencySamples)
                                      + "\n\n" + components);
            sampleRateLabel.setTooltip ("Stored: " + juce::String (s.sampleRateHz));
            bufferSizeLabel.setTooltip ("Stored: " + juce::String (s.bufferSizeSamples));
            returnLevelLabel.setTooltip ("Stored: " + levelText (s.returnLevelDb));
            noiseFloorLabel.setTooltip ("Stored: " + juce::String ((double) s.noiseFloorDb, 1));
        }
        else
        {
            // Tooltips from an earlier comparison are cleared before the components text goes back
            // on the reported label.
            for (auto* label : valueLabels())
                label->setTooltip ({});

            reportedLabel.setTooltip (components);
        }
    }
    else
    {
        // The other labels keep their tooltips: a measurement start has normally cleared them.
        rtlSamplesLabel.setText (noValue, juce::dontSendNotification);
        rtlMsecLabel.setText (noValue, juce::dontSendNotification);
        rtlSamplesLabel.setTooltip ({});
        rtlMsecLabel.setTooltip ({});
    }

    // These parts follow the latest result whether or not it is valid: the suspect mark shows only
    // for a valid result, but the polarity mark shows even for an invalid one.
    fractionLabel.setText (fractionText (l), juce::dontSendNotification);
    suspectLabel.setTooltip (suspectTooltipFor (l));
    showSuspectMark (l.validMeasurement && l.suspectResult);
    polarityLabel.setVisible (l.invertedPolarity);

    // The unreported latency shares the row under the figures: on its left when the polarity mark shows.
    unreportedNote.showResult (l);
    // With the polarity mark showing, the note is narrowed to its left 168 pixels and the polarity
    // label, which spans the whole row, is right-justified so its text sits beside the note;
    // otherwise it is centred.
    unreportedNote.setBounds (l.invertedPolarity ? juce::Rectangle<int> (8, 313, 168, 18) : juce::Rectangle<int> (8, 313, 272, 18));
    polarityLabel.setJustificationType (unreportedNote.isVisible() ? juce::Justification::centredRight : juce::Justification::centred);
}

void MostRecentResultPanel::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff202020));
    // Fills the panel with a 2-pixel margin and rounded corners.
    g.fillRoundedRectangle (2.0f, 2.0f, 284.0f, 330.0f, 10.0f);

    g.setColour (juce::Colours::white);
    g.setFont (32.0f);
    g.drawText (TRANS ("Last Measurement"), 0, 12, 288, 40, juce::Justification::centred, true);

    g.setFont (20.0f);
    g.drawText (TRANS ("RTL:"), 16, 88, 95, 24, juce::Justification::topRight, true);

    struct Caption
    {
        const char* text;
        int x, y, width;
        juce::Justification justification;
    };

    const auto right = juce::Justification::topRight;
    const auto left = juce::Justification::topLeft;

    // Caption positions match the rows of the value labels set in the constructor; each caption
    // passes through TRANS when drawn.
    const Caption captions[] = {
        { "samples", 211, 70, 68, left },
        { "msec", 211, 106, 68, left },
        { "Reported:", 16, 165, 95, right },
        { "samples", 213, 165, 68, left },
        { "Sample rate:", 16, 197, 95, right },
        { "kHz", 211, 197, 68, left },
        { "Buffer size:", 16, 229, 95, right },
        { "samples", 211, 229, 68, left },
        { "Return level:", 16, 261, 95, right },
        { "dB", 211, 261, 68, left },
        { "Noise floor:", 16, 293, 95, right },
        { "dB", 211, 293, 69, left },
    };

    g.setFont (15.0f);

    for (const auto& caption : captions)
        g.drawText (TRANS (caption.text), caption.x, caption.y, caption.width, 20, caption.justification, true);
}

void MostRecentResultPanel::resized()
{
    // Every child has fixed bounds.
}
