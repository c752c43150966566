/*
 * Checks the running version against a text list fetched over HTTP with libcurl. fetch makes one
 * request, capped in size and time. compare reads both strings as major.minor.patch and picks a
 * verdict with a translated message. start runs fetch on a detached thread that shares a Pending
 * record with the object through a shared_ptr. poll, called repeatedly, returns the outcome once
 * the record is done or its deadline has passed, then drops the record.
 */
#include "results/product/VersionCheck.h"

#include "results/product/ProductIdentity.h"

#include <curl/curl.h>

#include <atomic>
#include <thread>

namespace
{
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
        // For "1.0.7", major reads "1"; the stops are at positions 1 and 3, so minor reads "0";
        // patch reads "7".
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

    // Weights the parts into one number for ordering: "1.0.7" gives 1000.007 and "1.2.0" gives
    // 1002.
    double value() const { return major * 1000.0 + minor + patch / 1000.0; }
};

struct Reply
{
    std::string bytes;
    size_t limit;
};

size_t collectReply (char* data, size_t size, size_t count, void* context)
{
    auto& reply = *static_cast<Reply*> (context);
    const auto n = size * count;
    // Only what fits under the limit is taken: with 60 KiB held of a 64 KiB limit, a 16 KiB chunk
    // adds 4 KiB and the transfer then stops.
    reply.bytes.append (data, std::min (n, reply.limit - reply.bytes.size()));

    // Returning less than was offered ends the transfer: enough has arrived.
    return reply.bytes.size() < reply.limit ? n : 0;
}
} // namespace

const char* const VersionCheck::websiteUrl = "https://www.vantorel-audio.com";
const char* const VersionCheck::versionListPath = "/product_versions/Quorvane.txt";

/** Shared by the check and its worker. */
struct VersionCheck::Pending
{
    std::atomic<bool> done { false };
    juce::String reply;
    juce::uint32 deadline = 0;
};

VersionCheck::VersionCheck() : VersionCheck (juce::URL (juce::String (websiteUrl) + versionListPath))
{
}

VersionCheck::VersionCheck (const juce::URL& listUrl) : versionListUrl (listUrl)
{
}

VersionCheck::~VersionCheck() = default;

juce::String VersionCheck::fetch() const
{
    return fetch (versionListUrl, timeLimitMs);
}

juce::String VersionCheck::fetch (const juce::URL& url, int limitMs)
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
    curl_easy_setopt (curl.get(), CURLOPT_TIMEOUT_MS, (long) limitMs);
    curl_easy_setopt (curl.get(), CURLOPT_CONNECTTIMEOUT_MS, (long) limitMs);
    curl_easy_setopt (curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt (curl.get(), CURLOPT_MAXREDIRS, 5L);
    // Only HTTP and HTTPS are allowed, both for the first request and for every redirect followed.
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

VersionCheck::Outcome VersionCheck::compare (const juce::String& fetched, const juce::String& running)
{
    if (fetched.isEmpty())
        return { Verdict::unavailable, juce::translate ("Couldn't retrieve version details from website") };

    const VersionNumbers published (fetched), current (running);

    // Equal parts are tested before the weighted values, so any exact match of the three numbers
    // counts as up to date.
    if (published == current)
        return { Verdict::upToDate, juce::translate ("Application is up to date") };

    if (published.value() > current.value())
        return { Verdict::newerAvailable, juce::translate ("Newer version of application is available from website\n(url at bottom of this page)") };

    return { Verdict::notYetReleased, juce::translate ("This version of the application han't been released yet") };
}

VersionCheck::Outcome VersionCheck::runNow() const
{
    return compare (fetch(), ProductIdentity::getVersion());
}

void VersionCheck::start()
{
    if (pending != nullptr)
        return;

    auto check = std::make_shared<Pending>();
    // The deadline is set here on the calling thread, so poll's limit counts from start even if
    // the worker begins late.
    check->deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeLimitMs;
    pending = check;

    // The worker holds its own copies of the shared record and the address and calls only the
    // static fetch, so it never touches this object, which may be destroyed first.
    std::thread ([check, url = versionListUrl] {
        check->reply = fetch (url, timeLimitMs);
        // done is stored after reply is written, and poll reads reply only after loading done as
        // true, so the atomic orders the two.
        check->done = true;
    }).detach();
}

std::optional<VersionCheck::Outcome> VersionCheck::poll()
{
    if (pending == nullptr)
        return std::nullopt;

    const auto done = pending->done.load();

    // The unsigned difference cast to signed stays negative before the deadline, even when the
    // millisecond counter wraps around.
    if (! done && (juce::int32) (juce::Time::getMillisecondCounter() - pending->deadline) < 0)
        return std::nullopt;

    // Past the limit the worker's reply, whenever it comes, is ignored.
    const auto outcome = compare (done ? pending->reply : juce::String(), ProductIdentity::getVersion());
    // Dropping the record lets a new start() begin, while a worker that finishes late still holds
    // its own reference.
    pending = nullptr;
    return outcome;
}
