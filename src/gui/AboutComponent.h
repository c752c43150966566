#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The "About" page: the version with a check against the list published on the maker's web
    site, the credits and the disclaimer, and a link to the web site. */
class AboutComponent : public juce::Component
{
public:
    /** The maker's web site and the version list published there. */
    static const char* const websiteUrl;
    static const char* const versionListPath;

    /** The page the application shows: the version list comes from the maker's web site. */
    AboutComponent();

    /** A page whose version check asks the given address instead (tests use a local server). */
    explicit AboutComponent (const juce::URL& versionListUrl);

    ~AboutComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Fills the text with the credits and the disclaimer. Runs once, shortly after construction. */
    void showCredits();

    /** What a version check tells the user. */
    struct Outcome
    {
        juce::String message;
        juce::MessageBoxIconType icon;
    };

    /** Starts a version check on a worker thread and returns at once; the outcome is shown with
        showOutcome when the list has arrived, or as a failure once checkTimeLimitMs have passed
        (name look-up, connection and reply together), whichever comes first. A click while a
        check runs does nothing. */
    void checkVersion();

    /** True from a click until its outcome is shown. */
    bool isCheckingVersion() const noexcept { return pendingCheck != nullptr; }

    /** Called by the page's timer while a check runs: shows the outcome once there is one or the
        time limit has passed. */
    void pollVersionCheck();

    /** The fetch and the comparison of checkVersion, without showing anything; blocks for at most
        the time limit. */
    Outcome runVersionCheck() const;

    /** Shows a version check's outcome; by default an asynchronous message box with one "OK"
        button. Tests replace it to see what the user would see. */
    std::function<void (const Outcome&)> showOutcome;

    /** The version list's text, at most maxReplyBytes of it; empty when the request fails or
        takes longer than the time limit, name look-up included. Any thread. */
    juce::String fetchVersionList() const;
    static juce::String fetchVersionList (const juce::URL& url, int timeLimitMs);

    /** The message and icon for a fetched version list compared with the running version. */
    static Outcome compareVersions (const juce::String& fetched, const juce::String& running);

    static constexpr int connectionTimeoutMs = 5000;
    static constexpr int checkTimeLimitMs = connectionTimeoutMs;
    static constexpr int maxReplyBytes = 64 * 1024;

    juce::Label versionLabel;
    juce::TextEditor infoText { "txtEditor" };
    juce::HyperlinkButton websiteLink;
    juce::TextButton checkVersionButton;

private:
    struct PendingCheck;

    /** Keeps the page's polling out of the timer callback itself. */
    struct CheckTimer : juce::Timer
    {
        explicit CheckTimer (AboutComponent& o) : owner (o) {}
        void timerCallback() override { owner.pollVersionCheck(); }
        AboutComponent& owner;
    };

    juce::URL versionListUrl;
    std::shared_ptr<PendingCheck> pendingCheck;
    CheckTimer checkTimer { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutComponent)
};
