#include "gui/AboutComponent.h"

#include "results/product/ProductIdentity.h"

#include <curl/curl.h>

#include <atomic>
#include <thread>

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

// A version part's leading decimal digits (white space skipped, optional sign), 0 without any.
int leadingNumber (const juce::String& part)
{
    return part.getIntValue();
}

struct VersionNumbers
{
    int major = 0, minor = 0, patch = 0;

    explicit VersionNumbers (const juce::String& text)
    {
        major = leadingNumber (text.upToFirstOccurrenceOf (".", false, false));

        const auto firstStop = text.indexOfChar ('.');

        if (firstStop >= 0)
        {
            const auto nextStop = text.indexOf (firstStop + 2, ".");

            if (nextStop >= 0)
                minor = leadingNumber (text.substring (firstStop + 1, nextStop));
        }

        patch = leadingNumber (text.fromLastOccurrenceOf (".", false, false));
    }

    bool operator== (const VersionNumbers& other) const
    {
        return major == other.major && minor == other.minor && patch == other.patch;
    }

    double value() const { return major * 1000.0 + minor + patch / 1000.0; }
};
} // namespace

const char* const AboutComponent::websiteUrl = "https://www.vantorel-audio.com";
const char* const AboutComponent::versionListPath = "/product_versions/Quorvane.txt";

AboutComponent::AboutComponent()
    : AboutComponent (juce::URL (juce::String (websiteUrl) + versionListPath))
{
}

AboutComponent::AboutComponent (const juce::URL& listUrl)
    : websiteLink (juce::URL (websiteUrl).getDomain(), juce::URL (websiteUrl)),
      versionListUrl (listUrl)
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

    websiteLink.setTooltip (websiteUrl);
    websiteLink.setFont (juce::Font ("Open Sans", 14.0f, juce::Font::plain), false, juce::Justification::centred);
    websiteLink.setColour (juce::HyperlinkButton::textColourId, juce::Colour (0xffadd8e6));
    addAndMakeVisible (websiteLink);

    checkVersionButton.setButtonText (juce::translate ("Check Version"));
    checkVersionButton.onClick = [this] { checkVersion(); };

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

    const auto margin = juce::roundToInt (0.05 * w);
    const auto top = juce::roundToInt (0.0133 * h);
    const auto gap = juce::roundToInt (0.025 * h);
    const auto linkHeight = juce::roundToInt (0.04 * h);

    // The look and feel draws a 24-pixel label's text 16.8 high: make the label just wide enough.
    const auto textWidth = std::ceil (juce::Font (16.8f).getStringWidthFloat (versionLabel.getText()));
    const auto border = versionLabel.getBorderSize();
    const auto labelWidth = (int) (textWidth * 1.1f) + border.getLeft() + border.getRight();

    versionLabel.setBounds (margin, top, labelWidth, 24);
    checkVersionButton.setBounds (margin + labelWidth + 10, top, 100, 24);

    const auto textTop = top + 24 + 2 * gap;
    infoText.setBounds (margin, textTop, juce::roundToInt (0.9 * w), h - linkHeight - 8 - gap - textTop);
    websiteLink.setBounds (0, h - linkHeight - 8, w, linkHeight);
}

void AboutComponent::showCredits()
{
    infoText.clear();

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

    for (auto* child : infoText.getChildren())
        if (auto* viewport = dynamic_cast<juce::Viewport*> (child))
            viewport->getVerticalScrollBar().moveScrollbarInSteps (-1);
}

namespace
{
struct Reply
{
    std::string bytes;
    size_t limit;
};

size_t collectReply (char* data, size_t size, size_t count, void* context)
{
    auto& reply = *static_cast<Reply*> (context);
    const auto n = size * count;
    reply.bytes.append (data, std::min (n, reply.limit - reply.bytes.size()));

    // Returning less than was offered ends the transfer: enough has arrived.
    return reply.bytes.size() < reply.limit ? n : 0;
}
} // namespace

juce::String AboutComponent::fetchVersionList() const
{
    return fetchVersionList (versionListUrl, checkTimeLimitMs);
}

juce::String AboutComponent::fetchVersionList (const juce::URL& url, int timeLimitMs)
{
    // One limit for the whole request, name look-up included: a resolver that never answers
    // must not hold anything for longer. No signals: this runs on a worker thread.
    std::unique_ptr<CURL, decltype (&curl_easy_cleanup)> curl (curl_easy_init(), curl_easy_cleanup);

    if (curl == nullptr)
        return {};

    Reply reply { {}, (size_t) maxReplyBytes };
    const auto address = url.toString (true).toStdString();

    curl_easy_setopt (curl.get(), CURLOPT_URL, address.c_str());
    curl_easy_setopt (curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt (curl.get(), CURLOPT_TIMEOUT_MS, (long) timeLimitMs);
    curl_easy_setopt (curl.get(), CURLOPT_CONNECTTIMEOUT_MS, (long) timeLimitMs);
    curl_easy_setopt (curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt (curl.get(), CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt (curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt (curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt (curl.get(), CURLOPT_WRITEFUNCTION, collectReply);
    curl_easy_setopt (curl.get(), CURLOPT_WRITEDATA, &reply);

    const auto code = curl_easy_perform (curl.get());
    long status = 0;
    curl_easy_getinfo (curl.get(), CURLINFO_RESPONSE_CODE, &status);

    // A reply cut at the limit is still a reply; anything else that failed is none.
    if ((code != CURLE_OK && ! (code == CURLE_WRITE_ERROR && reply.bytes.size() == reply.limit)) || status >= 400)
        return {};

    return juce::String::fromUTF8 (reply.bytes.data(), (int) reply.bytes.size());
}

AboutComponent::Outcome AboutComponent::compareVersions (const juce::String& fetched, const juce::String& running)
{
    if (fetched.isEmpty())
        return { juce::translate ("Couldn't retrieve version details from website"), juce::MessageBoxIconType::WarningIcon };

    const VersionNumbers published (fetched), current (running);

    if (published == current)
        return { juce::translate ("Application is up to date"), juce::MessageBoxIconType::InfoIcon };

    if (published.value() > current.value())
        return { juce::translate ("Newer version of application is available from website\n(url at bottom of this page)"),
                 juce::MessageBoxIconType::WarningIcon };

    return { juce::translate ("This version of the application han't been released yet"), juce::MessageBoxIconType::WarningIcon };
}

AboutComponent::Outcome AboutComponent::runVersionCheck() const
{
    return compareVersions (fetchVersionList(), runningVersion);
}

/** Shared by the page and its worker: the worker may outlive the page, or finish after the
    page gave up on it, and then only this is left for it to write to. */
struct AboutComponent::PendingCheck
{
    std::atomic<bool> done { false };
    juce::String reply;
    juce::uint32 deadline = 0;
};

void AboutComponent::checkVersion()
{
    if (pendingCheck != nullptr)
        return;

    auto check = std::make_shared<PendingCheck>();
    check->deadline = juce::Time::getMillisecondCounter() + (juce::uint32) checkTimeLimitMs;
    pendingCheck = check;

    std::thread ([check, url = versionListUrl] {
        check->reply = fetchVersionList (url, checkTimeLimitMs);
        check->done = true;
    }).detach();

    checkTimer.startTimer (50);
}

void AboutComponent::pollVersionCheck()
{
    if (pendingCheck == nullptr)
    {
        checkTimer.stopTimer();
        return;
    }

    const auto done = pendingCheck->done.load();

    if (! done && (juce::int32) (juce::Time::getMillisecondCounter() - pendingCheck->deadline) < 0)
        return;

    // Past the limit the worker's reply, whenever it comes, is ignored.
    const auto outcome = compareVersions (done ? pendingCheck->reply : juce::String(), runningVersion);
    pendingCheck = nullptr;
    checkTimer.stopTimer();

    if (showOutcome != nullptr)
        showOutcome (outcome);
}
