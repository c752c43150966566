/*
 * Builds the About page: a version label beside a check button, a read-only text box filled with
 * credits and disclaimer shortly after construction, and a link to the web site. A click on the
 * button starts the VersionCheck and a 50 ms timer. Each tick calls pollVersionCheck, which stops
 * the timer once the check has stopped running or has produced an outcome. That outcome is turned
 * into a message and icon by outcomeFor and handed to showOutcome.
 */
#include "gui/AboutComponent.h"

#include "results/product/ProductIdentity.h"

namespace
{
const juce::String runningVersion (ProductIdentity::getVersion());

const juce::String bullet = juce::String::fromUTF8 ("\xe2\x80\xa2 ");

const juce::String creditsBody =
    juce::String ("\n\n")
    + "Programming: the Quorvane team\n"
    + "Testing: the Quorvane team\n"
    + "\n"
    + "ASIO Interface Technology by Steinberg Media Technologies GmbH\n"
    + "\n"
    + "This software uses certain code libraries, portions of which carry the notices listed below. "
      "All other code is the property of Vantorel Audio.\n"
    + "\n"
    + bullet + "JUCE 7: Copyright (c) Raw Material Software Limited\n"
    + bullet + "FreeType: Portions of this software are copyright (c) The FreeType Project "
               "(www.freetype.org). All rights reserved.\n"
    + "\n"
    + "Embedded fonts\n"
    + bullet + "Open Sans: Copyright 2020 The Open Sans Project Authors, "
               "licensed under the SIL Open Font License, Version 1.1\n"
    + bullet + "Russo One: Copyright (c) 2011-2012, Jovanny Lemonad, with Reserved Font Name \"Russo\", "
               "licensed under the SIL Open Font License, Version 1.1";

const juce::String disclaimerBody =
    juce::String ("\n\n")
    + "This software is provided \"as is\" and is used at your own risk. Vantorel Audio makes no warranties "
      "as to performance, merchantability, fitness for a particular purpose, or any other warranties, whether "
      "expressed or implied. No oral or written communication from or information provided by Vantorel Audio "
      "shall create a warranty. Under no circumstances shall Vantorel Audio or its contributors be liable for "
      "direct, indirect, special, incidental, or consequential damages resulting from the use, misuse, or "
      "inability to use this software, even if Vantorel Audio has been advised of the possibility of such "
      "damages. These exclusions and limitations may not apply in all jurisdictions. You may have additional "
      "rights and some of these limitations may not apply to you.";

const juce::Colour titleColour (0xff42a2cb);
const juce::Colour bodyColour (0xffe0e0e0);
} // namespace

// Delegates with the list address built from the site URL and the list path, so both constructors
// share one body.
AboutComponent::AboutComponent()
    : AboutComponent (juce::URL (juce::String (VersionCheck::websiteUrl) + VersionCheck::versionListPath))
{
}

// The link's text is the site's domain, and a click opens the full site URL.
AboutComponent::AboutComponent (const juce::URL& listUrl)
    : websiteLink (juce::URL (VersionCheck::websiteUrl).getDomain(), juce::URL (VersionCheck::websiteUrl)),
      versionCheck (listUrl)
{
    versionLabel.setText (juce::translate ("Version ") + runningVersion, juce::dontSendNotification);
    versionLabel.setFont (juce::Font ("Open Sans", 16.0f, juce::Font::plain));
    addAndMakeVisible (versionLabel);

    infoText.setMultiLine (true, true);
    infoText.setReadOnly (true);
    infoText.setCaretVisible (false);
    infoText.setPopupMenuEnabled (false);
    infoText.setLineSpacing (1.1f);
    infoText.setBorder (juce::BorderSize<int> (10));
    infoText.setColour (juce::TextEditor::outlineColourId, juce::Colours::black);
    addAndMakeVisible (infoText);

    websiteLink.setTooltip (VersionCheck::websiteUrl);
    websiteLink.setFont (juce::Font ("Open Sans", 14.0f, juce::Font::plain), false, juce::Justification::centred);
    websiteLink.setColour (juce::HyperlinkButton::textColourId, juce::Colour (0xffadd8e6));
    addAndMakeVisible (websiteLink);

    checkVersionButton.setButtonText (juce::translate ("Check Version"));
    checkVersionButton.onClick = [this] { checkVersion(); };

    // The default display is asynchronous, so the timer tick that calls it returns at once; it
    // captures nothing from the page.
    showOutcome = [] (const Outcome& outcome) {
        juce::AlertWindow::showMessageBoxAsync (outcome.icon, juce::translate ("Version check"), outcome.message, "OK");
    };
    addAndMakeVisible (checkVersionButton);

    // The page may be gone before the delay passes (a window closed at once).
    juce::Timer::callAfterDelay (100, [safeThis = juce::Component::SafePointer<AboutComponent> (this)] {
        if (safeThis != nullptr)
            safeThis->showCredits();
    });
}

AboutComponent::~AboutComponent() = default;

void AboutComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff303030));
}

void AboutComponent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    // Every size scales with the page: a 600 by 450 page gets a 30-unit margin, top 6, gap 11 and
    // link height 18.
    const auto margin = juce::roundToInt (0.05 * w);
    const auto top = juce::roundToInt (0.0133 * h);
    const auto gap = juce::roundToInt (0.025 * h);
    const auto linkHeight = juce::roundToInt (0.04 * h);

    // The look and feel draws a 24-pixel label's text 16.8 high: make the label just wide enough.
    const auto textWidth = std::ceil (juce::Font (16.8f).getStringWidthFloat (versionLabel.getText()));
    const auto border = versionLabel.getBorderSize();
    // The measured width gets 10 percent slack plus the label's left and right borders, so the
    // text is not cut off; the button then starts 10 units to its right.
    const auto labelWidth = (int) (textWidth * 1.1f) + border.getLeft() + border.getRight();

    versionLabel.setBounds (margin, top, labelWidth, 24);
    checkVersionButton.setBounds (margin + labelWidth + 10, top, 100, 24);

    // The text box starts two gaps below the 24-unit row and ends one gap above the link, which
    // sits 8 units from the bottom; on the 600 by 450 page it spans y 52 to 413 and the link
    // starts at 424.
    const auto textTop = top + 24 + 2 * gap;
    infoText.setBounds (margin, textTop, juce::roundToInt (0.9 * w), h - linkHeight - 8 - gap - textTop);
    websiteLink.setBounds (0, h - linkHeight - 8, w, linkHeight);
}

void AboutComponent::showCredits()
{
    // Clearing first makes a second call replace the text rather than append to it.
    infoText.clear();

    // Each run sets its font and colour before inserting at the caret, so they apply to that run's
    // text and the next run overrides them; runs must be added in reading order.
    const auto addRun = [this] (const juce::Font& font, juce::Colour colour, const juce::String& text) {
        infoText.setFont (font);
        infoText.setColour (juce::TextEditor::textColourId, colour);
        infoText.insertTextAtCaret (text);
    };

    addRun (juce::Font (20.0f, juce::Font::bold), titleColour, juce::translate ("Credits"));
    addRun (juce::Font (15.0f), bodyColour, creditsBody);
    addRun (juce::Font (20.0f, juce::Font::bold), titleColour, "\n\n" + juce::translate ("Disclaimer"));
    addRun (juce::Font (15.0f), bodyColour, disclaimerBody);

    // Show the text from its beginning.
    infoText.setCaretPosition (0);

    // The editor's own viewport is found among its children by type, and its vertical scroll bar
    // is moved one step back toward the start.
    for (auto* child : infoText.getChildren())
        if (auto* viewport = dynamic_cast<juce::Viewport*> (child))
            viewport->getVerticalScrollBar().moveScrollbarInSteps (-1);
}

AboutComponent::Outcome AboutComponent::outcomeFor (const VersionCheck::Outcome& checked)
{
    // Only the upToDate verdict gets the information icon; every other verdict gets the warning
    // icon.
    return { checked.message, checked.verdict == VersionCheck::Verdict::upToDate ? juce::MessageBoxIconType::InfoIcon
                                                                                 : juce::MessageBoxIconType::WarningIcon };
}

void AboutComponent::checkVersion()
{
    // A click while a check runs neither restarts it nor starts the timer again.
    if (versionCheck.isRunning())
        return;

    versionCheck.start();
    // Polls every 50 ms on the message thread; the outcome is shown from pollVersionCheck, not
    // here.
    checkTimer.startTimer (50);
}

void AboutComponent::pollVersionCheck()
{
    // A check that stopped without this tick seeing an outcome ends the polling with nothing
    // shown.
    if (! versionCheck.isRunning())
    {
        checkTimer.stopTimer();
        return;
    }

    const auto checked = versionCheck.poll();

    // With no outcome yet, the timer keeps running and the next tick asks again.
    if (! checked.has_value())
        return;

    checkTimer.stopTimer();

    // When showOutcome has been cleared, the outcome is dropped.
    if (showOutcome != nullptr)
        showOutcome (outcomeFor (*checked));
}
