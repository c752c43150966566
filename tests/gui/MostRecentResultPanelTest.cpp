/*
 * Checks what MostRecentResultPanel shows for one measurement result: the text of each figure
 * label, the stored-value tooltips in comparison mode, the suspect, polarity and
 * unreported-latency marks, the fractional figure, and the fixed layout and painting. Each test
 * builds a panel, calls showResult with a latest result, an optional stored result and a compare
 * flag, or calls clearResult, and then reads the labels back through the panel's getters. Results
 * start from validResult() and change only the fields a case is about. That result has 480 samples
 * measured at 48 kHz with a 128-sample buffer, 200 + 250 samples reported and a -96.3 dB noise
 * floor.
 */
#include <gtest/gtest.h>

#include "ResultTestTools.h"
#include "gui/MostRecentResultPanel.h"

#include <functional>

namespace
{
using LabelOf = std::function<juce::Label&(MostRecentResultPanel&)>;

// Each accessor maps a panel to one of its figure labels, so the tables below can name the label a
// case checks as a value.
const LabelOf rtlSamples = [] (MostRecentResultPanel& p) -> juce::Label& { return p.getRtlSamplesLabel(); };
const LabelOf rtlMsec = [] (MostRecentResultPanel& p) -> juce::Label& { return p.getRtlMsecLabel(); };
const LabelOf reported = [] (MostRecentResultPanel& p) -> juce::Label& { return p.getReportedLabel(); };
const LabelOf sampleRate = [] (MostRecentResultPanel& p) -> juce::Label& { return p.getSampleRateLabel(); };
const LabelOf bufferSize = [] (MostRecentResultPanel& p) -> juce::Label& { return p.getBufferSizeLabel(); };
const LabelOf returnLevel = [] (MostRecentResultPanel& p) -> juce::Label& { return p.getReturnLevelLabel(); };
const LabelOf noiseFloor = [] (MostRecentResultPanel& p) -> juce::Label& { return p.getNoiseFloorLabel(); };

// One row of the label-text table: a name that becomes the test suffix, an edit applied to a fresh
// validResult(), the label to read and the exact text it should then show.
struct TextCase
{
    const char* name;
    std::function<void (RtlResult&)> change;
    LabelOf label;
    const char* expectedText;
};

class PanelText : public testing::TestWithParam<TextCase>
{
};

// Shows the edited result without comparison (empty stored result, flag false), so only the label
// text is under test here, not tooltips.
TEST_P (PanelText, showsTheFigure)
{
    const auto& c = GetParam();
    auto latest = validResult();
    c.change (latest);

    MostRecentResultPanel panel;
    panel.showResult (latest, {}, false);

    EXPECT_EQ (c.label (panel).getText(), juce::String (c.expectedText));
}

// The reported figure is the sum of input and output latency (200 + 250 = 450); 1 + 0 still shows
// "1", and only 0 + 0 gives dashes. The sample rate shows in kHz with one decimal, even for an
// invalid result, while zero gives dashes. A return level of -200 dB and a noise floor of -250 dB
// count as not measured, but -199.8 is shown. Rounding -0.04 drops the minus sign for the return
// level and keeps it for the noise floor. Milliseconds use three decimals: 480 / 48000 gives
// 10.000 and 256 / 48000 gives 5.333.
INSTANTIATE_TEST_SUITE_P (
    Cases, PanelText,
    testing::Values (
        TextCase { "reportedZeroAndZero", [] (RtlResult& r) { r.deviceInputLatencySamples = 0; r.deviceOutputLatencySamples = 0; }, reported, "--" },
        TextCase { "reportedOneAndZero", [] (RtlResult& r) { r.deviceInputLatencySamples = 1; r.deviceOutputLatencySamples = 0; }, reported, "1" },
        TextCase { "reportedSum", [] (RtlResult&) {}, reported, "450" },
        TextCase { "sampleRate44100", [] (RtlResult& r) { r.sampleRateHz = 44100.0; }, sampleRate, "44.1" },
        TextCase { "sampleRate48000", [] (RtlResult&) {}, sampleRate, "48.0" },
        TextCase { "sampleRateZero", [] (RtlResult& r) { r.sampleRateHz = 0.0; r.validMeasurement = false; }, sampleRate, "--" },
        TextCase { "bufferSize", [] (RtlResult&) {}, bufferSize, "128" },
        TextCase { "bufferSizeZero", [] (RtlResult& r) { r.bufferSizeSamples = 0; }, bufferSize, "--" },
        TextCase { "returnLevelNotMeasured", [] (RtlResult& r) { r.returnLevelDb = -200.0f; }, returnLevel, "--" },
        TextCase { "returnLevelJustAboveLimit", [] (RtlResult& r) { r.returnLevelDb = -199.8f; }, returnLevel, "-199.8" },
        TextCase { "returnLevelMinusZero", [] (RtlResult& r) { r.returnLevelDb = -0.04f; }, returnLevel, "0.0" },
        TextCase { "returnLevelRounded", [] (RtlResult& r) { r.returnLevelDb = -3.46f; }, returnLevel, "-3.5" },
        TextCase { "noiseFloorMinusZeroKept", [] (RtlResult& r) { r.noiseFloorDb = -0.04f; }, noiseFloor, "-0.0" },
        TextCase { "noiseFloorNotMeasured", [] (RtlResult& r) { r.noiseFloorDb = -250.0f; }, noiseFloor, "--" },
        TextCase { "noiseFloor", [] (RtlResult&) {}, noiseFloor, "-96.3" },
        TextCase { "latencySamples480", [] (RtlResult&) {}, rtlSamples, "480" },
        TextCase { "latencyMsec480At48k", [] (RtlResult&) {}, rtlMsec, "10.000" },
        TextCase { "latencyMsec256At48k", [] (RtlResult& r) { r.latencySamples = 256; }, rtlMsec, "5.333" },
        TextCase { "invalidSamples", [] (RtlResult& r) { r.validMeasurement = false; }, rtlSamples, "--" },
        TextCase { "invalidMsec", [] (RtlResult& r) { r.validMeasurement = false; }, rtlMsec, "--" },
        TextCase { "invalidStillShowsRate", [] (RtlResult& r) { r.validMeasurement = false; }, sampleRate, "48.0" }),
    [] (const testing::TestParamInfo<TextCase>& paramInfo) { return std::string (paramInfo.param.name); });

// One row of the comparison-tooltip table: an edit that may touch the latest or the stored result,
// the label to read and its full expected tooltip.
struct TooltipCase
{
    const char* name;
    std::function<void (RtlResult& latest, RtlResult& stored)> change;
    LabelOf label;
    const char* expectedTooltip;
};

class PanelCompareTooltip : public testing::TestWithParam<TooltipCase>
{
};

// Both results start equal, so any delta in a tooltip comes only from the case's edit. Passing
// true turns comparison on.
TEST_P (PanelCompareTooltip, showsStoredValueAndDelta)
{
    const auto& c = GetParam();
    auto latest = validResult();
    auto stored = validResult();
    c.change (latest, stored);

    MostRecentResultPanel panel;
    panel.showResult (latest, stored, true);

    EXPECT_EQ (c.label (panel).getTooltip(), juce::String (c.expectedTooltip));
}

// Deltas are latest minus stored, with an explicit plus sign for a positive delta. One sample at
// 48 kHz is about 0.021 msec; the millimetre figure matches the distance sound covers in that time
// at roughly 343 m/s (7.1 mm for +1 sample, -14.3 mm for -2). For the reported figure, "Stored:"
// gives the stored sum (100 + 250 = 350), but the component list comes from the latest result.
// Stored values never turn into dashes, and the sample rate is stored in plain Hz.
INSTANTIATE_TEST_SUITE_P (
    Cases, PanelCompareTooltip,
    testing::Values (
        TooltipCase { "samplesOneMore", [] (RtlResult& l, RtlResult&) { l.latencySamples = 481; }, rtlSamples, "Stored: 480\nDelta: +1" },
        TooltipCase { "msecOneMore", [] (RtlResult& l, RtlResult&) { l.latencySamples = 481; }, rtlMsec, "Stored: 10.000\nDelta: +0.021 msec (7.1 mm)" },
        TooltipCase { "samplesEqual", [] (RtlResult&, RtlResult&) {}, rtlSamples, "Stored: 480\nDelta: 0" },
        TooltipCase { "msecEqual", [] (RtlResult&, RtlResult&) {}, rtlMsec, "Stored: 10.000\nDelta: 0.000 msec (0.0 mm)" },
        TooltipCase { "samplesTwoLess", [] (RtlResult& l, RtlResult&) { l.latencySamples = 478; }, rtlSamples, "Stored: 480\nDelta: -2" },
        TooltipCase { "msecTwoLess", [] (RtlResult& l, RtlResult&) { l.latencySamples = 478; }, rtlMsec, "Stored: 10.000\nDelta: -0.042 msec (-14.3 mm)" },
        TooltipCase { "reportedWithComponents", [] (RtlResult&, RtlResult& s) { s.deviceInputLatencySamples = 100; },
                      reported, "Stored: 350\n\nLatency components:\n\n- Input latency = 200\n- Output latency = 250\n" },
        TooltipCase { "sampleRateDefaultText", [] (RtlResult&, RtlResult&) {}, sampleRate, "Stored: 48000" },
        TooltipCase { "bufferSize", [] (RtlResult&, RtlResult& s) { s.bufferSizeSamples = 64; }, bufferSize, "Stored: 64" },
        TooltipCase { "returnLevelMinusZero", [] (RtlResult&, RtlResult& s) { s.returnLevelDb = -0.04f; }, returnLevel, "Stored: 0.0" },
        TooltipCase { "returnLevelNoDashes", [] (RtlResult&, RtlResult& s) { s.returnLevelDb = -200.0f; }, returnLevel, "Stored: -200.0" },
        TooltipCase { "noiseFloorMinusZeroKept", [] (RtlResult&, RtlResult& s) { s.noiseFloorDb = -0.04f; }, noiseFloor, "Stored: -0.0" },
        TooltipCase { "noiseFloorNoDashes", [] (RtlResult&, RtlResult& s) { s.noiseFloorDb = -250.0f; }, noiseFloor, "Stored: -250.0" }),
    [] (const testing::TestParamInfo<TooltipCase>& paramInfo) { return std::string (paramInfo.param.name); });

// Showing a compared result first and then an uncompared one proves the stored-value tooltips are
// removed, not left over. Only the reported label keeps its component breakdown.
TEST (MostRecentResultPanel, withoutComparisonOnlyTheReportedFigureHasATooltip)
{
    MostRecentResultPanel panel;
    panel.showResult (validResult(), validResult(), true);
    panel.showResult (validResult(), {}, false);

    EXPECT_EQ (panel.getReportedLabel().getTooltip(), "Latency components:\n\n- Input latency = 200\n- Output latency = 250\n");

    for (auto* label : { &panel.getRtlSamplesLabel(), &panel.getRtlMsecLabel(), &panel.getSampleRateLabel(),
                         &panel.getBufferSizeLabel(), &panel.getReturnLevelLabel(), &panel.getNoiseFloorLabel() })
        EXPECT_TRUE (label->getTooltip().isEmpty());
}

// The CoreAudio breakdown is added only when the device type name matches "CoreAudio" regardless
// of letter case. Input and output each get four lines after the generic two.
TEST (MostRecentResultPanel, coreAudioComponentsInAnyLetterCase)
{
    const juce::String expected ("Latency components:\n\n"
                                 "- Input latency = 200\n"
                                 "- Output latency = 250\n"
                                 "\n- Input device latency = 1\n"
                                 "- Input safety offset = 2\n"
                                 "- Input buffer frame size = 3\n"
                                 "- Input stream latency = 4\n"
                                 "\n- Output device latency = 5\n"
                                 "- Output safety offset = 6\n"
                                 "- Output buffer frame size = 7\n"
                                 "- Output stream latency = 8\n");

    // Each spelling gets a fresh result and a fresh panel, so nothing carries over between
    // spellings.
    for (auto* typeName : { "CoreAudio", "coreaudio", "COREAUDIO" })
    {
        auto r = validResult();
        r.deviceTypeName = typeName;
        r.coreAudioDeviceInputLatency = 1;
        r.coreAudioInputSafetyOffset = 2;
        r.coreAudioInputBufferFrameSize = 3;
        r.coreAudioInputStreamLatency = 4;
        r.coreAudioDeviceOutputLatency = 5;
        r.coreAudioOutputSafetyOffset = 6;
        r.coreAudioOutputBufferFrameSize = 7;
        r.coreAudioOutputStreamLatency = 8;

        MostRecentResultPanel panel;
        panel.showResult (r, {}, false);
        EXPECT_EQ (panel.getReportedLabel().getTooltip(), expected) << typeName;
    }

    // A name with a space does not match, which is checked through the static text builder
    // directly rather than through a panel.
    auto other = validResult();
    other.deviceTypeName = "Core Audio";
    EXPECT_FALSE (MostRecentResultPanel::latencyComponentsText (other).contains ("device latency"));
}

// The suspect label keeps the same bounds and tooltip whether hidden or shown. Only its visibility
// and text change, and it is shown only while the result is both suspect and valid.
TEST (MostRecentResultPanel, suspectHoverAreaOnlyForAValidSuspectResult)
{
    MostRecentResultPanel panel;
    EXPECT_FALSE (panel.getSuspectLabel().isVisible());
    EXPECT_EQ (panel.getSuspectLabel().getBounds(), juce::Rectangle<int> (108, 128, 114, 24));
    EXPECT_TRUE (panel.getSuspectLabel().getText().isEmpty());
    EXPECT_TRUE (panel.getSuspectLabel().getTooltip().startsWith ("The measured figure is very different from what the driver reports.\n\n"));
    EXPECT_TRUE (panel.getSuspectLabel().getTooltip().endsWith ("this may introduce addtional latency."));

    auto suspect = validResult();
    suspect.suspectResult = true;
    panel.showResult (suspect, {}, false);
    EXPECT_TRUE (panel.getSuspectLabel().isVisible());
    EXPECT_EQ (panel.getSuspectLabel().getText(), "Suspect: see details");
    EXPECT_EQ (panel.getSuspectLabel().getBounds(), juce::Rectangle<int> (108, 128, 114, 24));

    // A suspect flag on an invalid measurement hides the mark and empties its text.
    suspect.validMeasurement = false;
    panel.showResult (suspect, {}, false);
    EXPECT_FALSE (panel.getSuspectLabel().isVisible());
    EXPECT_TRUE (panel.getSuspectLabel().getText().isEmpty());

    panel.showResult (validResult(), {}, false);
    EXPECT_FALSE (panel.getSuspectLabel().isVisible());

    // Shows a valid suspect result again so that clearResult is seen hiding a mark that was
    // visible.
    suspect.validMeasurement = true;
    panel.showResult (suspect, {}, false);
    panel.clearResult();
    EXPECT_FALSE (panel.getSuspectLabel().isVisible());
}

// The first sentence of the suspect tooltip depends on how the return was found. A narrow search
// gives the generic sentence. A widened search gives the "beyond five times" sentence, or the
// "reports no latency" sentence when reported input and output are both zero. The closing sentence
// stays the same in all three.
TEST (MostRecentResultPanel, aReturnFoundBeyondTheSearchWindowSaysWhyInTheSuspectTooltip)
{
    struct Case
    {
        int reportedIn, reportedOut;
        bool widened;
        const char* firstSentence;
    };

    // The reported values only matter together with the widened flag: 200/250 with no widening
    // keeps the generic wording.
    const Case cases[] = {
        { 200, 250, false, "The measured figure is very different from what the driver reports." },
        { 100, 100, true, "The return lies beyond five times the latency that the driver reports: it was found by "
                          "searching the whole recording." },
        { 0, 0, true, "The driver reports no latency at all, so the whole recording was searched for the return." },
    };

    for (const auto& c : cases)
    {
        auto suspect = validResult();
        suspect.suspectResult = true;
        suspect.widenedSearch = c.widened;
        suspect.deviceInputLatencySamples = c.reportedIn;
        suspect.deviceOutputLatencySamples = c.reportedOut;

        MostRecentResultPanel panel;
        panel.showResult (suspect, {}, false);
        EXPECT_TRUE (panel.getSuspectLabel().isVisible());
        EXPECT_EQ (panel.getSuspectLabel().getBounds(), juce::Rectangle<int> (108, 128, 114, 24));
        EXPECT_TRUE (panel.getSuspectLabel().getTooltip().startsWith (c.firstSentence)) << panel.getSuspectLabel().getTooltip();
        EXPECT_TRUE (panel.getSuspectLabel().getTooltip().endsWith ("this may introduce addtional latency."));
    }
}

// The fraction label sits beside the whole-sample figure. It shows the fractional latency and its
// uncertainty, joined by a UTF-8 sign (hence CharPointer_UTF8). The number of decimals follows the
// uncertainty: 0.0024 gets three, 0.0213 and 0.26 get two. Negative values and invalid results
// give empty text.
TEST (MostRecentResultPanel, theFractionalFigureStandsBesideTheWholeOneWithItsUncertainty)
{
    struct Case
    {
        double fraction, uncertainty;
        bool valid;
        const char* text;
    };
    const Case cases[] = {
        { 1033.3712, 0.0213, true, "1033.37 \xc2\xb1 0.02" },
        { 480.0004, 0.0024, true, "480.000 \xc2\xb1 0.002" },
        { 480.25, 0.26, true, "480.25 \xc2\xb1 0.26" },
        { -1.0, -1.0, true, "" },    // read from an archive of an older version
        { 480.25, 0.02, false, "" }, // no figure for an invalid result
    };

    for (const auto& c : cases)
    {
        auto r = validResult();
        r.latencyFractionalSamples = c.fraction;
        r.latencyUncertaintySamples = c.uncertainty;
        r.validMeasurement = c.valid;

        MostRecentResultPanel panel;
        panel.showResult (r, {}, false);
        EXPECT_EQ (panel.getFractionLabel().getText(), juce::String (juce::CharPointer_UTF8 (c.text)));

        // Left of the whole figure, inside the box, clear of every other label of the panel.
        EXPECT_TRUE (panel.getLocalBounds().contains (panel.getFractionLabel().getBounds()));
        // The fraction label must not overlap the figures it stands beside, nor the suspect mark
        // or the reported figure.
        for (auto* other : { &panel.getRtlSamplesLabel(), &panel.getRtlMsecLabel(), &panel.getSuspectLabel(), &panel.getReportedLabel() })
            EXPECT_FALSE (panel.getFractionLabel().getBounds().intersects (other->getBounds()));
        EXPECT_TRUE (panel.getFractionLabel().getTooltip().startsWith ("The measured latency to a fraction of a sample"));

        // clearResult empties the fraction text rather than putting dashes in it, unlike the
        // figure labels.
        panel.clearResult();
        EXPECT_TRUE (panel.getFractionLabel().getText().isEmpty());
    }
}

// The analysis doubt text leads the suspect tooltip: its first letter is capitalised and a full
// stop is added, and a blank line separates it from the usual explanation.
TEST (MostRecentResultPanel, theAnalysisDoubtComesFirstInTheSuspectTooltip)
{
    auto r = validResult();
    r.suspectResult = true;
    r.analysisDoubt = RtlResult::AnalysisDoubt::earlierArrival;
    r.analysisDoubtText = "an earlier arrival at 480 samples was measured; a later one at 560 samples is 4.2 dB louder (a reflection?)";

    MostRecentResultPanel panel;
    panel.showResult (r, {}, false);
    EXPECT_TRUE (panel.getSuspectLabel().isVisible());
    EXPECT_TRUE (panel.getSuspectLabel().getTooltip().startsWith ("An earlier arrival at 480 samples was measured; a later one at 560 "
                                                                  "samples is 4.2 dB louder (a reflection?).\n\nThe measured figure"))
        << panel.getSuspectLabel().getTooltip();
}

// The polarity mark has fixed text and tooltip from construction. Only its visibility follows
// invertedPolarity, and clearResult or a non-inverted result hides it.
TEST (MostRecentResultPanel, anInvertedReturnShowsItsMarkUntilTheNextResult)
{
    MostRecentResultPanel panel;
    auto& mark = panel.getPolarityLabel();
    EXPECT_FALSE (mark.isVisible());
    EXPECT_EQ (mark.getText(), "Inverted polarity");
    EXPECT_TRUE (mark.getTooltip().startsWith ("The returned signal has the opposite polarity"));

    auto inverted = validResult();
    inverted.invertedPolarity = true;
    panel.showResult (inverted, {}, false);
    EXPECT_TRUE (mark.isVisible());
    EXPECT_TRUE (panel.getLocalBounds().contains (mark.getBounds()));

    panel.clearResult();
    EXPECT_FALSE (mark.isVisible());

    panel.showResult (validResult(), {}, false);
    EXPECT_FALSE (mark.isVisible());
}

// After a compared result, clearResult resets every figure label to dashes and removes every
// tooltip, including the reported breakdown.
TEST (MostRecentResultPanel, clearResultPutsDashesAndEmptyTooltipsEverywhere)
{
    MostRecentResultPanel panel;
    panel.showResult (validResult(), validResult(), true);
    panel.clearResult();

    for (auto* label : { &panel.getRtlSamplesLabel(), &panel.getRtlMsecLabel(), &panel.getReportedLabel(),
                         &panel.getSampleRateLabel(), &panel.getBufferSizeLabel(), &panel.getReturnLevelLabel(),
                         &panel.getNoiseFloorLabel() })
    {
        EXPECT_EQ (label->getText(), "--");
        EXPECT_TRUE (label->getTooltip().isEmpty());
    }
}

// An invalid latest result blanks only the two latency figures and their tooltips. The other
// labels keep their stored-value tooltips, since the stored result is still valid.
TEST (MostRecentResultPanel, invalidResultAfterValidOneKeepsTheOtherTooltips)
{
    MostRecentResultPanel panel;
    panel.showResult (validResult(), validResult(), true);

    auto invalid = validResult();
    invalid.validMeasurement = false;
    panel.showResult (invalid, validResult(), true);

    EXPECT_EQ (panel.getRtlSamplesLabel().getText(), "--");
    EXPECT_EQ (panel.getRtlMsecLabel().getText(), "--");
    EXPECT_TRUE (panel.getRtlSamplesLabel().getTooltip().isEmpty());
    EXPECT_TRUE (panel.getRtlMsecLabel().getTooltip().isEmpty());
    EXPECT_EQ (panel.getSampleRateLabel().getTooltip(), "Stored: 48000");
    EXPECT_TRUE (panel.getReportedLabel().getTooltip().startsWith ("Stored: 450\n\n"));
}

// The constructor alone fixes the panel size and every figure label's layout and style. Every
// figure is 80 px wide at x = 125; the two latency figures use 20 px text and the rest 15 px.
// Before any result is shown, the labels are centred, read-only, visible, empty, and black on
// white.
TEST (MostRecentResultPanel, labelsHaveTheirBoundsFontsAndColours)
{
    MostRecentResultPanel panel;
    EXPECT_EQ (panel.getWidth(), 288);
    EXPECT_EQ (panel.getHeight(), 334);

    struct Expected
    {
        juce::Label* label;
        juce::Rectangle<int> bounds;
        float fontHeight;
    };

    const Expected expected[] = {
        { &panel.getSampleRateLabel(), { 125, 192, 80, 24 }, 15.0f },
        { &panel.getBufferSizeLabel(), { 125, 224, 80, 24 }, 15.0f },
        { &panel.getRtlSamplesLabel(), { 125, 62, 80, 32 }, 20.0f },
        { &panel.getReturnLevelLabel(), { 125, 256, 80, 24 }, 15.0f },
        { &panel.getNoiseFloorLabel(), { 125, 288, 80, 24 }, 15.0f },
        { &panel.getRtlMsecLabel(), { 125, 102, 80, 24 }, 20.0f },
        { &panel.getReportedLabel(), { 125, 160, 80, 24 }, 15.0f },
    };

    for (const auto& e : expected)
    {
        EXPECT_EQ (e.label->getBounds(), e.bounds);
        EXPECT_FLOAT_EQ (e.label->getFont().getHeight(), e.fontHeight);
        EXPECT_EQ (e.label->getJustificationType(), juce::Justification (juce::Justification::centred));
        EXPECT_FALSE (e.label->isEditable());
        EXPECT_TRUE (e.label->isVisible());
        EXPECT_TRUE (e.label->getText().isEmpty());
        EXPECT_EQ (e.label->findColour (juce::Label::backgroundColourId), juce::Colours::white);
        EXPECT_EQ (e.label->findColour (juce::Label::textColourId), juce::Colours::black);
    }

    // The suspect label has its own text colour and no background colour, so it draws on the
    // panel's box.
    EXPECT_EQ (panel.getSuspectLabel().findColour (juce::Label::textColourId), juce::Colour (0xffffff00));
    EXPECT_FALSE (panel.getSuspectLabel().isColourSpecified (juce::Label::backgroundColourId));
}

// Paints into a transparent image of the panel's own size. An untouched pixel therefore stays at
// alpha 0 outside the rounded box.
TEST (MostRecentResultPanel, paintsTheCaptionsOnADarkRoundedBox)
{
    MostRecentResultPanel panel;
    juce::Image image (juce::Image::ARGB, 288, 334, true);
    {
        juce::Graphics g (image);
        panel.paint (g);
    }

    // The pixel at (150, 60) lies inside the box but clear of any label or caption, so it shows
    // the box colour exactly.
    EXPECT_EQ (image.getPixelAt (150, 60).getARGB(), 0xff202020u); // inside the box, away from texts
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);             // outside the rounded corner

    // "Last Measurement" is white text in the title area.
    bool whiteInTitle = false;
    // Searches rows 12 to 51 for any pure white pixel. The test needs only one such pixel, not a
    // particular glyph position.
    for (int x = 0; x < 288 && ! whiteInTitle; ++x)
        for (int y = 12; y < 52 && ! whiteInTitle; ++y)
            whiteInTitle = image.getPixelAt (x, y).getARGB() == 0xffffffffu;
    EXPECT_TRUE (whiteInTitle);
}
} // namespace

namespace
{
// Unlike the paint test, this takes a full component snapshot so the child labels are drawn. It
// then counts yellowish pixels (red and green above 0xb0, blue below 0x60) inside the suspect
// mark's bounds.
TEST (MostRecentResultPanel, aSuspectResultIsSeenAtAGlanceInYellowText)
{
    const auto yellowPixelsInTheMark = [] (const RtlResult& result) {
        MostRecentResultPanel panel;
        panel.showResult (result, {}, false);
        const auto image = panel.createComponentSnapshot (panel.getLocalBounds());
        const auto area = panel.getSuspectLabel().getBounds();

        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (const auto pixel = image.getPixelAt (x, y); pixel.getRed() > 0xb0 && pixel.getGreen() > 0xb0 && pixel.getBlue() < 0x60)
                    ++count;
        return count;
    };

    auto suspect = validResult();
    suspect.suspectResult = true;
    // More than 40 such pixels means the mark's text was actually drawn, not just made visible.
    EXPECT_GT (yellowPixelsInTheMark (suspect), 40);

    EXPECT_EQ (yellowPixelsInTheMark (validResult()), 0);

    // A suspect but invalid result hides the mark, so its area has no yellow pixels.
    suspect.validMeasurement = false;
    EXPECT_EQ (yellowPixelsInTheMark (suspect), 0);
}
} // namespace

// The unreported latency is measured minus reported: 480 - 450 = 30 samples, which is 30 / 48000 s
// = 0.625 ms. The details split it 15 + 15, between input and output. The note spans the bottom
// row on its own and narrows when the polarity mark shares that row.
TEST (MostRecentResultPanel, theUnreportedLatencyShowsUnderTheFiguresWithItsCorrectionsToCopy)
{
    MostRecentResultPanel panel;
    auto& note = panel.getUnreportedLatencyNote();
    EXPECT_FALSE (note.isVisible());

    // 480 measured, 450 reported: 30 unreported.
    panel.showResult (validResult(), {}, false);
    EXPECT_TRUE (note.isVisible());
    EXPECT_EQ (note.getText(), "30 samples (0.625 ms) unreported");
    EXPECT_TRUE (note.getTooltip().startsWith ("The loop adds 30 samples (0.625 ms) that the driver does not report.\n")) << note.getTooltip();
    EXPECT_TRUE (note.getDetails().contains ("(15 + 15 samples)")) << note.getDetails();
    // Below the noise floor row (288 + 24 = 312) and inside the 334-pixel panel height.
    EXPECT_EQ (note.getBounds(), juce::Rectangle<int> (8, 313, 272, 18)); // under the noise floor
    EXPECT_TRUE (panel.getLocalBounds().contains (note.getBounds()));

    // A click copies the statement and the corrections.
    juce::SystemClipboard::copyTextToClipboard ({});
    // The clipboard was emptied just before, so finding the details there afterwards shows that
    // this synthetic mouse-up copied them.
    note.mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &note,
                                    &note, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false));
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), note.getDetails());

    // Beside the polarity mark, on the row's left; the mark's text to the right.
    auto inverted = validResult();
    inverted.invertedPolarity = true;
    panel.showResult (inverted, {}, false);
    EXPECT_TRUE (note.isVisible());
    EXPECT_TRUE (panel.getPolarityLabel().isVisible());
    // With the polarity mark visible, the note keeps its left edge and shrinks from 272 to 168 px.
    // The mark is right-justified in the rest of the row.
    EXPECT_EQ (note.getBounds(), juce::Rectangle<int> (8, 313, 168, 18));
    EXPECT_EQ (panel.getPolarityLabel().getJustificationType(), juce::Justification::centredRight);

    // Nothing for an invalid result, nor while measuring.
    auto invalid = validResult();
    invalid.validMeasurement = false;
    // Shows an invalid result with no measured latency, so the note has no difference to report
    // and must hide.
    invalid.latencySamples = -1;
    panel.showResult (invalid, {}, false);
    EXPECT_FALSE (note.isVisible());
    panel.showResult (validResult(), {}, false);
    // A valid result first makes the note visible, so clearResult is seen hiding it.
    panel.clearResult();
    EXPECT_FALSE (note.isVisible());
}
