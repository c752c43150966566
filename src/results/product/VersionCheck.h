#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

/** Compares the running version with the version list the maker publishes on its web site.

    The request runs on a worker thread with one time limit for the whole of it (name look-up,
    connection and reply); start() returns at once and poll() tells the outcome once the list
    has arrived or the limit has passed, whichever comes first. The worker may outlive this
    object or finish after it gave up: it then writes only to state of its own.
*/
class VersionCheck
{
public:
    /** The maker's web site and the version list published there. */
    static const char* const websiteUrl;
    static const char* const versionListPath;

    /** Asks the maker's web site. */
    VersionCheck();

    /** Asks the given address instead (tests use a local server). */
    explicit VersionCheck (const juce::URL& versionListUrl);

    ~VersionCheck();

    enum class Verdict
    {
        upToDate,
        newerAvailable,
        notYetReleased, // the list names an older version than this one
        unavailable     // no list arrived in time
    };

    /** What a check tells the user. */
    struct Outcome
    {
        Verdict verdict;
        juce::String message;
    };

    /** Starts a check; does nothing while one runs. */
    void start();

    /** True from start() until poll() has returned its outcome. */
    bool isRunning() const noexcept { return pending != nullptr; }

    /** The outcome once the list has arrived or the time limit has passed; none before that
        (and none when no check runs). */
    std::optional<Outcome> poll();

    /** The fetch and the comparison, without a worker; blocks for at most the time limit. */
    Outcome runNow() const;

    /** The version list's text, at most maxReplyBytes of it; empty when the request fails or
        takes longer than the time limit, name look-up included. Any thread. */
    juce::String fetch() const;
    static juce::String fetch (const juce::URL& url, int timeLimitMs);

    /** The outcome for a fetched version list compared with the running version. */
    static Outcome compare (const juce::String& fetched, const juce::String& running);

    static constexpr int connectionTimeoutMs = 5000;
    static constexpr int timeLimitMs = connectionTimeoutMs;
    static constexpr int maxReplyBytes = 64 * 1024;

private:
    struct Pending;

    juce::URL versionListUrl;
    std::shared_ptr<Pending> pending;

    JUCE_DECLARE_NON_COPYABLE (VersionCheck)
};
