#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "results/product/VersionCheck.h"

/** The "About" page: the version with a check against the list published on the maker's web
    site, the credits and the disclaimer, and a link to the web site. */
class AboutComponent : public juce::Component
{
public:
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

    /** The check's outcome as the page shows it: good news with the information icon, the rest
        with the warning icon. */
    static Outcome outcomeFor (const VersionCheck::Outcome& checked);

    /** Starts a version check and returns at once; the outcome is shown with showOutcome when
        the list has arrived, or as a failure once the check's time limit has passed, whichever
        comes first. A click while a check runs does nothing. */
    void checkVersion();

    /** True from a click until its outcome is shown. */
    bool isCheckingVersion() const noexcept { return versionCheck.isRunning(); }

    /** Called by the page's timer while a check runs: shows the outcome once there is one. */
    void pollVersionCheck();

    /** Shows a version check's outcome; by default an asynchronous message box with one "OK"
        button. Tests replace it to see what the user would see. */
    std::function<void (const Outcome&)> showOutcome;

    juce::Label versionLabel;
    juce::TextEditor infoText { "txtEditor" };
    juce::HyperlinkButton websiteLink;
    juce::TextButton checkVersionButton;

private:
    /** Keeps the page's polling out of the timer callback itself. */
    struct CheckTimer : juce::Timer
    {
        explicit CheckTimer (AboutComponent& o) : owner (o) {}
        void timerCallback() override { owner.pollVersionCheck(); }
        AboutComponent& owner;
    };

    VersionCheck versionCheck;
    CheckTimer checkTimer { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutComponent)
};
