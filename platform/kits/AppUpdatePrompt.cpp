/*
 * Fetches a release manifest with libcurl on a background queue, checks its JSON shape, and
 * compares its version and release date with the app's own to build an AppUpdateCheckResult.
 * check() sets libcurl up once and registers an exit handler, then hands copies of the address,
 * version, rules and mode to a worker that runs runCheck: fetch, parseManifest, compareVersions
 * and the due-date test, in that order. Each worker counts itself in the shared Transfers state,
 * so the exit handler can stop running transfers through keepGoing and wait for them. shared() and
 * setShared guard one process-wide prompt with their own mutex.
 */
#include "kits/AppUpdatePrompt.h"

#include "kits/AppUpdateManifest.h"

#include "foundation/Dispatch.h"
#include "foundation/JSONReading.h"
#include "foundation/NSPathUtilities.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <vector>

#ifndef ZYM_UPDATE_MANIFEST_URL
#error "ZYM_UPDATE_MANIFEST_URL must name the release manifest's address"
#endif
#ifndef ZYM_APP_VERSION
#error "ZYM_APP_VERSION must give the app's version"
#endif

const char* const AppUpdatePromptErrorDomain = "AppUpdatePromptErrorDomain";

namespace {

// The body is capped at 64 KiB twice: by the size the server announces and, byte by byte, in
// collect.
constexpr size_t kManifestLimit = 64 * 1024;
// parseVersion refuses a ninth component.
constexpr size_t kMaxVersionComponents = 8;
// Upper bound for the delay that AppUpdateRules clamps to.
constexpr int kMaxDelayDays = 36500;

NSErrorPtr makeError(long code, const std::string& text)
{
    return NSError::errorWithDomain(AppUpdatePromptErrorDomain, code, text);
}

// Checks whose transfer is running. At exit they are stopped and waited for (briefly) before the
// TLS library tears itself down, which it does in a handler of its own that runs after ours.
struct Transfers {
    std::mutex mutex;
    std::condition_variable finished;
    // Workers between their increment and decrement; read and changed only under the mutex.
    int running = 0;
    // Atomic because keepGoing reads it on transfer threads without taking the mutex; once set it
    // is never cleared.
    std::atomic<bool> exiting{false};
};

Transfers& transfers()
{
    static auto* state = new Transfers; // used during exit, so never destroyed
    return *state;
}

void stopTransfersAtExit()
{
    Transfers& state = transfers();
    // Set before waiting, so running transfers abort at their next progress call and workers that
    // have not started return without fetching.
    state.exiting = true;
    std::unique_lock lock(state.mutex);
    // Waits at most three seconds; if a transfer is still running then, the handler returns
    // anyway.
    state.finished.wait_for(lock, std::chrono::seconds(3), [&] { return state.running == 0; });
}

// Called by the transfer at least once a second; a non-zero answer ends it.
int keepGoing(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return transfers().exiting ? 1 : 0;
}

struct Download {
    std::string body;
    bool tooLarge = false;
};

size_t collect(char* data, size_t size, size_t count, void* user)
{
    auto* download = static_cast<Download*>(user);
    size_t length = size * count;
    // Written as a subtraction so the test cannot overflow: body never exceeds the limit, since an
    // append happens only when it fits. With 65,000 bytes held, a 1,000-byte chunk exceeds the 536
    // left and ends the transfer.
    if (length > kManifestLimit - download->body.size()) {
        download->tooLarge = true;
        return 0; // stops the transfer
    }
    download->body.append(data, length);
    return length;
}

// The manifest's bytes, or the error that kept them away.
NSErrorPtr fetch(const std::string& address, const std::string& userAgent, std::string& body)
{
    // The handle is freed by curl_easy_cleanup on every return path.
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl)
        return makeError(AppUpdatePromptErrorUnreachable, "The update check could not start a transfer");
    CURL* handle = curl.get();
    Download download;
    // Filled with libcurl's own message for a failed transfer; if it stays empty,
    // curl_easy_strerror supplies the text.
    char reason[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(handle, CURLOPT_URL, address.c_str());
    // Only these schemes may be fetched, and redirects may lead only to http or https, so a
    // redirect cannot reach a local file.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https,file");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 15L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, 60L);
    // Transfers run on worker threads; this stops libcurl from using signals for its timeouts.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, userAgent.c_str());
    // An empty string offers every encoding libcurl supports and decodes the body, so the limit in
    // collect applies to decoded bytes.
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kManifestLimit));
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, reason);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &download);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, keepGoing);
    // The progress callback is off by default; without this keepGoing is never called and exit
    // cannot stop a transfer.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    CURLcode code = curl_easy_perform(handle);

    // Tested before the general code check: collect's refusal surfaces as a write error, which
    // would otherwise be reported as unreachable.
    if (download.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
        return makeError(AppUpdatePromptErrorManifestTooLarge,
            "The release manifest at " + address + " is larger than " + std::to_string(kManifestLimit / 1024) + " KiB");
    if (code != CURLE_OK)
        return makeError(AppUpdatePromptErrorUnreachable, "The update check could not get the release manifest from "
                + address + ": " + (reason[0] ? reason : curl_easy_strerror(code)));
    long status = 0; // stays 0 for file addresses
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    // libcurl treats an error status as a completed transfer, so statuses outside 2xx are turned
    // into failures here.
    if (status != 0 && (status < 200 || status > 299))
        return makeError(AppUpdatePromptErrorHTTPStatus,
            "The update check got HTTP status " + std::to_string(status) + " from " + address);
    body = std::move(download.body);
    // A null error means success; body is assigned only on this path.
    return nullptr;
}

// "1.4.0" as {1, 4, 0}; nullopt unless it is one to eight dot-separated numbers of up to nine digits.
std::optional<std::vector<uint32_t>> parseVersion(const std::string& text)
{
    std::vector<uint32_t> components;
    size_t start = 0;
    for (;;) {
        size_t end = text.find('.', start);
        if (end == std::string::npos)
            end = text.size();
        size_t digits = end - start;
        // Empty components ("1..2", or "1.2." whose tail is empty) fail here; at most nine digits
        // keep the value below 10^9, within uint32_t, and the count test before pushing refuses a
        // ninth component.
        if (digits == 0 || digits > 9 || components.size() == kMaxVersionComponents)
            return std::nullopt;
        uint32_t value = 0;
        for (size_t i = start; i < end; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return std::nullopt;
            value = value * 10 + static_cast<uint32_t>(text[i] - '0');
        }
        components.push_back(value);
        if (end == text.size())
            return components;
        start = end + 1;
    }
}

// "2024-05-01"; nullopt unless it is exactly that shape and a real calendar day.
std::optional<std::chrono::sys_days> parseDate(const std::string& text)
{
    // Positions 4 and 7 must be hyphens; the digit loop checks the other eight characters.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    int fields[3] = {};
    const size_t starts[3] = {0, 5, 8};
    const size_t lengths[3] = {4, 2, 2};
    for (int f = 0; f < 3; ++f) {
        for (size_t i = starts[f]; i < starts[f] + lengths[f]; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return std::nullopt;
            fields[f] = fields[f] * 10 + (text[i] - '0');
        }
    }
    std::chrono::year_month_day date{std::chrono::year{fields[0]}, std::chrono::month{unsigned(fields[1])},
        std::chrono::day{unsigned(fields[2])}};
    // Refuses impossible days such as month 13, or "2023-02-29" since 2023 is no leap year.
    if (!date.ok())
        return std::nullopt;
    return std::chrono::sys_days{date};
}

// The manifest's release; nullopt with `problem` set when it is not a manifest.
std::optional<AppUpdateModel> parseManifest(const std::string& body, std::string& problem)
{
    nlohmann::json json;
    std::string error;
    const bool read = readJSONDocument(body, json, error);
    if (!read || !json.is_object()) {
        // A server's answer nested past any manifest's shape is refused before it is walked.
        problem = !read ? (error.rfind("values nest", 0) == 0 ? "its " + error : "it is not JSON") : "it is not a JSON object";
        return std::nullopt;
    }
    AppUpdateModel model;
    auto version = json.find("version");
    // An unparsable version is refused here, which lets runCheck dereference parseVersion of it
    // unchecked.
    if (version == json.end() || !version->is_string() || !parseVersion(version->get<std::string>())) {
        problem = "\"version\" is missing or not a version number such as 1.4.0";
        return std::nullopt;
    }
    model.version = version->get<std::string>();
    auto date = json.find("releaseDate");
    // Likewise the date is validated here so runCheck may dereference parseDate of it.
    if (date == json.end() || !date->is_string() || !parseDate(date->get<std::string>())) {
        problem = "\"releaseDate\" is missing or not a date such as 2024-05-01";
        return std::nullopt;
    }
    model.releaseDate = date->get<std::string>();
    // Absent notes are allowed and stay empty; notes present but not text reject the whole
    // manifest.
    auto notes = json.find("notes");
    if (notes != json.end()) {
        if (!notes->is_string()) {
            problem = "\"notes\" is not text";
            return std::nullopt;
        }
        model.notes = notes->get<std::string>();
    }
    return model;
}

AppUpdateType compareVersions(const std::vector<uint32_t>& latest, const std::vector<uint32_t>& current)
{
    // Missing components count as zero, so "1.4" equals "1.4.0". The first differing index
    // decides: latest 1.5.0 against current 1.4.9 differs at index 1 with 5 > 4, giving minor; an
    // older latest gives none.
    size_t count = std::max(latest.size(), current.size());
    for (size_t i = 0; i < count; ++i) {
        uint32_t a = i < latest.size() ? latest[i] : 0;
        uint32_t b = i < current.size() ? current[i] : 0;
        if (a == b)
            continue;
        if (a < b)
            return AppUpdateType::none;
        static constexpr AppUpdateType kByComponent[] = {AppUpdateType::major, AppUpdateType::minor, AppUpdateType::patch};
        // A difference at index 3 or beyond is a revision.
        return i < 3 ? kByComponent[i] : AppUpdateType::revision;
    }
    return AppUpdateType::none;
}

AppUpdateCheckResult runCheck(const std::string& address, const std::string& currentVersion, const AppUpdateRules& rules,
    AppUpdateCheckMode mode)
{
    // The mode may hold any int cast to the enum; other values fail as an invalid setting before
    // anything is fetched.
    if (mode != AppUpdateCheckMode::report && mode != AppUpdateCheckMode::prompt)
        return AppUpdateCheckResult::failure(makeError(AppUpdatePromptErrorInvalidSetting,
            "The update check has no check mode " + std::to_string(static_cast<int>(mode))));
    auto current = parseVersion(currentVersion);
    if (!current)
        return AppUpdateCheckResult::failure(makeError(AppUpdatePromptErrorInvalidSetting,
            "The update check cannot compare with the app's version \"" + currentVersion + "\""));

    std::string body;
    // The user agent is the application name and version joined by a slash.
    if (NSErrorPtr error = fetch(address, NSApplicationName() + "/" + currentVersion, body))
        return AppUpdateCheckResult::failure(std::move(error));
    std::string problem;
    std::optional<AppUpdateModel> model = parseManifest(body, problem);
    if (!model)
        return AppUpdateCheckResult::failure(makeError(AppUpdatePromptErrorMalformedManifest,
            "The release manifest at " + address + " is malformed: " + problem));

    // Both this and the date below dereference safely because parseManifest has already validated
    // them.
    AppUpdateType type = compareVersions(*parseVersion(model->version), *current);
    using namespace std::chrono;
    // Released 2024-05-01 with a 7-day delay is due 2024-05-08; compared with today's UTC day, it
    // counts as due from that day on.
    sys_days due = *parseDate(model->releaseDate) + days{rules.daysAfterRelease()};
    bool isDue = due <= floor<days>(system_clock::now());
    // Only prompt mode can ask for the update; report mode still returns the type and model.
    AppUpdateAlertAction action = mode == AppUpdateCheckMode::prompt && type != AppUpdateType::none && isDue
        ? AppUpdateAlertAction::update
        : AppUpdateAlertAction::none;
    return AppUpdateCheckResult::success(action, AppUpdateLocalization{}, std::move(*model), type);
}

std::mutex gSharedMutex;
std::shared_ptr<AppUpdatePrompt> gShared;

} // namespace

std::optional<AppUpdateModel> parseAppUpdateManifest(const std::string& body, std::string& problem)
{
    return parseManifest(body, problem);
}


// Clamped: -5 becomes 0 and 50000 becomes 36500.
AppUpdateRules::AppUpdateRules(AppUpdatePreset preset, int daysAfterRelease)
    : m_preset(preset), m_daysAfterRelease(std::clamp(daysAfterRelease, 0, kMaxDelayDays))
{
}

std::shared_ptr<AppUpdatePrompt> AppUpdatePrompt::shared()
{
    std::lock_guard lock(gSharedMutex);
    // Created under the mutex, so concurrent first calls share one prompt; after
    // setShared(nullptr) the next call builds a fresh one from the build settings.
    if (!gShared)
        gShared = std::make_shared<AppUpdatePrompt>(ZYM_UPDATE_MANIFEST_URL, ZYM_APP_VERSION);
    return gShared;
}

void AppUpdatePrompt::setShared(std::shared_ptr<AppUpdatePrompt> prompt)
{
    std::lock_guard lock(gSharedMutex);
    gShared = std::move(prompt);
}

AppUpdatePrompt::AppUpdatePrompt(std::string manifestAddress, std::string currentVersion)
    : m_manifestAddress(std::move(manifestAddress)), m_currentVersion(std::move(currentVersion))
{
}

AppUpdateRules AppUpdatePrompt::rules() const
{
    std::lock_guard lock(m_mutex);
    // Copied under the lock, so a caller never sees a half-written rule set while setRules runs.
    return m_rules;
}

void AppUpdatePrompt::setRules(const AppUpdateRules& rules)
{
    std::lock_guard lock(m_mutex);
    m_rules = rules;
}

void AppUpdatePrompt::check(AppUpdateCheckMode mode, std::function<void(const AppUpdateCheckResult& result)> completion)
{
    if (!completion)
        return;
    // Once, on the caller's thread rather than a worker: the TLS library keeps per-thread state
    // for the thread that sets it up, and the caller (the main thread) is the one that frees it
    // at exit.
    static std::once_flag initialised;
    std::call_once(initialised, [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        std::atexit(stopTransfersAtExit);
    });
    dispatch_async(dispatch_get_global_queue(QOS_CLASS_UTILITY, 0),
        [address = m_manifestAddress, version = m_currentVersion, rules = rules(), mode, completion = std::move(completion)] {
            Transfers& state = transfers();
            {
                std::lock_guard lock(state.mutex);
                // Tested and counted under the mutex the exit handler waits on, so a worker either
                // is counted before the wait or returns without fetching.
                if (state.exiting)
                    return;
                ++state.running;
            }
            AppUpdateCheckResult result = runCheck(address, version, rules, mode);
            {
                std::lock_guard lock(state.mutex);
                --state.running;
            }
            // Notified after the decrement, so a waiting exit handler sees the count fall.
            state.finished.notify_all();
            if (!state.exiting) // a transfer cut short by exit has nobody left to tell
                completion(result);
        });
}
