/*
 * Fetches the posts named by an index, picks and orders those that suit the device, and keeps the
 * read marks and the unread count. FetchMessages drives the work: ParseIndex settles the entries,
 * one FetchJson routine per entry takes its post from the disk cache or the network, and the
 * collected posts are then filtered, sorted, marked and handed to the callers. One fetch runs at a
 * time, and calls made meanwhile share its result. The fetch options live in a member that the
 * helpers read, so FetchMessages sets it before starting them. Code that resumes after a wait
 * checks m_alive before it touches the object.
 */
#include "app/liveops/LiveopsMessaging.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <sstream>

#include "app/liveops/CacheFiles.h"
#include "app/liveops/DocumentReaders.h"
#include "app/liveops/LogText.h"
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/net/WebClient.h"
#include "platform/engine/net/WebRequest.h"
#include "platform/engine/services/DataFolder.h"
#include "platform/engine/services/OsActions.h"
#include "platform/engine/services/SettingsStore.h"

namespace Vantor::Dadadez::Messaging {

namespace Log = Engine::Log;
using Text::Fill;

// Held by shared pointer by FetchMessages and each FetchJson routine, so the list outlives
// whichever ends first. Posts arrive in order of completion, not in index order.
struct LiveopsMessaging::FetchState {
    PostList posts;
};

LiveopsMessaging::LiveopsMessaging(Engine::Component* host, MessagingEnvironment environment)
    : m_host(host), m_env(std::move(environment)) {
    if (!m_env.clock) m_env.clock = std::make_shared<SystemMessagingClock>();
    // Gives the member a value from the start; SetOptions ignores null and FetchMessages
    // substitutes a default, so the helpers can dereference it without a test.
    m_options = std::make_shared<RichInboxFetchOptions>(30.0f);
    Log::Debug("[ZAD+] ZAD+ successfully initialised.");
}

LiveopsMessaging::~LiveopsMessaging() = default;

std::string LiveopsMessaging::m_postCacheDir() const {
    return m_env.persistentDataPath + "/LiveopsMessaging/Posts/";
}

// Has to name the same folder as ImageDownloader's cache directory, since the cleanup after a
// fetch removes unused pictures through this path.
std::string LiveopsMessaging::ImageCacheDir() const {
    return m_env.persistentDataPath + "/LiveopsMessaging/Images/";
}

void LiveopsMessaging::SetOptions(std::shared_ptr<RichInboxFetchOptions> options) {
    if (options) m_options = std::move(options);
}

void LiveopsMessaging::SetUnreadCount(int count) {
    m_unreadMessagesCount = count;
    Log::Debug(Fill("[ZAD+] Unread message count changed to: {0}", count));
    // The member is set first, so listeners that read it see the new count. They are called even
    // when the count is the same as before.
    OnUnreadCountChanged.Invoke(count);
}

std::shared_ptr<RichInboxIndex> LiveopsMessaging::ParseIndex(
    std::shared_ptr<RichInboxIndex> index) {
    if (!index || (!index->posts && !index->posts2)) {
        Log::Warning("[ZAD+] ParseIndex(): index or its posts array is null.");
        auto empty = std::make_shared<RichInboxIndex>();
        // An engaged but empty list lets callers dereference posts without a test.
        empty->posts.emplace();
        return empty;
    }
    auto parsed = std::make_shared<RichInboxIndex>(*index);
    std::vector<RichInboxIndexEntry> entries =
        index->posts.value_or(std::vector<RichInboxIndexEntry>{});
    if (index->posts2) {
        // Each group adds at most one post, the first alternative whose conditions hold. If A
        // fails while B and C pass, only B is added; if none passes, the group adds nothing.
        for (const auto& group : *index->posts2) {
            for (const auto& alternative : group.conditionalValues) {
                if (CheckConditions(alternative.conditions, nullptr, 0, 0, 0, 0, 0)) {
                    entries.push_back(alternative.post);
                    break;
                }
            }
        }
    }
    // The parts are joined without a separator, so the base has to end in its own slash: "posts/",
    // "a.json" and version 3 give "posts/a.json?version=3". As the version is part of the address,
    // raising it also makes GetPostCache miss.
    for (auto& entry : entries)
        entry.fullUri = Fill("{0}{1}?version={2}", index->baseUrl, entry.filename, entry.version);
    parsed->posts = std::move(entries);
    Log::Debug("[ZAD+] ParseIndex(): " + Fill("version={0} - baseUrl={1} posts={2}",
                                              index->indexVersion, index->baseUrl,
                                              parsed->posts->size()));
    return parsed;
}

Engine::Routine LiveopsMessaging::FetchMessages(FetchCallbackHandler::ResultsCallback onResults,
                                                std::shared_ptr<RichInboxIndex> index,
                                                std::shared_ptr<RichInboxFetchOptions> options) {
    if (!index) {
        Log::Error("[ZAD+] FetchMessages(): Given index object is null!");
        co_return;
    }
    if (!options) options = std::make_shared<RichInboxFetchOptions>(30.0f);
    // A call during a running fetch brings only its callback and its time limit. Its index and its
    // other options are not used; it receives the posts of the fetch already under way.
    if (m_isFetching) {
        Log::Debug("[ZAD+] FetchMessages(): already fetching, adding to response backlog.");
        m_callbackQueue.push_back(FetchCallbackHandler::Create(
            std::move(onResults), options->Timeout(), options->OnTimeout(), m_host));
        co_return;
    }
    // Zero means that no time was given. Storing the clock's value in the options makes
    // FilterPosts judge every post of this fetch against the same moment.
    if (options->UtcTimeSeconds() == 0) options->SetUtcTimeSeconds(m_env.clock->UtcNowSeconds());
    m_options = options;
    const std::string platform = options->platform() ? PlatformName(*options->platform()) : "";
    Log::Debug(
        "[ZAD+] FetchMessages(" +
        Fill("isTestDevice={0} country={1} ", options->IsTestDevice(),
             options->CountryCode().value_or("")) +
        Fill("language={0} platform={1})...", options->LanguageCode().value_or(""), platform));
    m_isFetching = true;
    // Created before any download starts, so the caller's time limit covers the whole fetch.
    const auto handler = FetchCallbackHandler::Create(std::move(onResults), options->Timeout(),
                                                      options->OnTimeout(), m_host);
    const auto parsed = ParseIndex(index);
    const auto state = std::make_shared<FetchState>();
    // The object can be destroyed while this routine waits for the queue. The starter below
    // captures the host instead of `this` for the same reason.
    const std::weak_ptr<const int> alive = m_alive;
    {
        Engine::Component* host = m_host;
        RoutineQueue queue(m_maxConcurrentRequests, [host](Engine::Routine routine) {
            if (host) host->StartRoutine(std::move(routine));
        });
        // Without a host nothing can run the routines, so none is queued, WaitAll has nothing to
        // wait for and the fetch ends with no posts.
        if (host)
            for (const auto& entry : *parsed->posts) queue.Run(FetchJson(entry, state));
        co_await queue.WaitAll();
    }
    if (alive.expired()) co_return;

    Log::Debug(Fill("[ZAD+] FetchMessages(): Total of {0} posts fetched", state->posts.size()));
    PostList posts = FilterPosts(state->posts);
    Log::Debug(Fill("[ZAD+] FetchMessages(): Total of {0} posts after filtering", posts.size()));
    posts = SortPosts(std::move(posts));

    const auto readMarks = ReadMarks();
    for (auto& post : posts) post->isRead = readMarks.contains(post->id);

    // Featured posts together add at most one to the count, and only the first in sorted order
    // decides. With 3 other unread posts the count becomes 3, then 4 if that first featured post
    // is unread; an unread second one changes nothing. Listeners hear both values.
    int unreadOthers = 0;
    const RichInboxPost* firstFeatured = nullptr;
    for (const auto& post : posts) {
        const bool featured = std::find(post->categories.begin(), post->categories.end(),
                                        TagFeaturePost) != post->categories.end();
        if (featured) {
            if (!firstFeatured) firstFeatured = post.get();
        } else if (!post->isRead) {
            ++unreadOthers;
        }
    }
    SetUnreadCount(unreadOthers);
    if (firstFeatured && !firstFeatured->isRead) SetUnreadCount(unreadOthers + 1);

    handler->OnResults(posts);
    // m_isFetching is still true here, so a fetch requested from inside a callback joins this
    // queue and is answered by the same loop. Each handler is popped before it is called, which
    // keeps the queue consistent when it grows meanwhile.
    while (!m_callbackQueue.empty()) {
        const auto waiting = m_callbackQueue.front();
        m_callbackQueue.pop_front();
        waiting->OnResults(posts);
    }
    Log::Debug(Fill("[ZAD+] FetchMessages(): completed with {0} messages", posts.size()));
    m_isFetching = false;
    if (m_host) {
        // Started after the posts were read, so the cache files this fetch used have already been
        // touched when the cleanup looks at their last access.
        m_host->StartRoutine(CleanupCache(m_postCacheDir(), m_unusedPostExpiryDays));
        m_host->StartRoutine(CleanupCache(ImageCacheDir(), m_unusedImageExpiryDays));
    }
}

// Adds one post to the shared state, or logs and ends without adding it, so one bad entry does not
// stop the others. The parameters are taken by value because they have to survive the waits inside
// the routine.
Engine::Routine LiveopsMessaging::FetchJson(RichInboxIndexEntry entry,
                                            std::shared_ptr<FetchState> state) {
    Log::Debug("[ZAD+] FetchJson() fetching: " + Fill("filename={0} group={1} version={2}",
                                                      entry.filename, entry.group, entry.version));
    std::shared_ptr<RichInboxPost> post = GetPostCache(entry);
    if (post) {
        Log::Debug("[ZAD+] FetchJson() Cache hit: " +
                   Fill("id={0} group={1} version={2}", post->id, post->group, post->version));
        // A mismatch is only reported; the cached post is used with its own values.
        if (entry.group != post->group || entry.version != post->version ||
            entry.status != post->status)
            Log::Warning("[ZAD+] FetchJson() index and post mismatch: post.id=" + post->id +
                         " index.group=" + entry.group + " post.group=" + post->group + " " +
                         Fill("index.version={0} post.version={1} ", entry.version, post->version) +
                         "index.status=" + entry.status + " post.status=" + post->status);
    } else {
        Log::Debug("[ZAD+] FetchJson() Cache miss: doing a GET on " + entry.fullUri);
        const std::weak_ptr<const int> alive = m_alive;
        auto request = Engine::WebRequest::Get(entry.fullUri);
        // Five seconds less than the fetch limit, so a stalled request can fail before the
        // caller's timeout: 30 gives 25. The lower bound keeps short limits positive: 4 gives -1,
        // raised to 1.
        request.SetTimeout(std::max(1, static_cast<int>(m_options->Timeout() - 5.0f)));
        if (m_env.webClient)
            request.Send(*m_env.webClient);
        else
            request.Send();
        // The request lives in the routine's frame, which stays in place while suspended, so the
        // pointer is valid for the whole wait.
        const Engine::WebRequest* pending = &request;
        auto done = [pending] { return pending->IsDone(); };
        co_await Engine::WaitUntil(done);
        if (alive.expired()) co_return;
        if (request.Result() != Engine::WebResult::Success) {
            std::string error = request.Error();
            if (error.empty()) error = Fill("HTTP {0}", request.ResponseCode());
            Log::Error("[ZAD+] FetchJson() Error on download filename=" + entry.filename +
                       " group=" + entry.group + " " +
                       Fill("version={0} URL={1}: {2}", entry.version, entry.fullUri, error));
            co_return;
        }
        auto read = ReadPost(request.Text());
        if (!read) {
            Log::Error("[ZAD+] FetchJson() failed to parse JSON: filename=" + entry.filename +
                       " group=" + entry.group + " " +
                       Fill("version={0} URL={1} : {2}", entry.version, entry.fullUri,
                            read.error().message));
            co_return;
        }
        post = std::make_shared<RichInboxPost>(std::move(*read));
        Log::Debug("[ZAD+] FetchJson() post downloaded: " +
                   Fill("id={0} group={1} version={2} URL={3}", post->id, post->group,
                        post->version, entry.fullUri));
        // Saved before the completeness test below, so an incomplete post is cached too. Later
        // fetches then reject it from disk without a new download until its address changes.
        SetPostCache(entry, *post);
    }

    // Applies to cached and downloaded posts alike. A zero version or date counts as missing.
    const bool complete = !post->group.empty() && post->version != 0 && !post->status.empty() &&
                          post->startDatetime != 0 && post->endDatetime != 0 &&
                          !post->translations.empty();
    if (!complete) {
        Log::Warning("[ZAD+] FetchJson() post data incomplete - filtering out: " +
                     Fill("id={0} group={1} version={2} URL={3}", post->id, post->group,
                          post->version, entry.fullUri));
        co_return;
    }
    if (const auto& onClick = m_options->OnButtonClick()) {
        // The translation lives inside its post, so the post outlives every call.
        const RichInboxPost* owner = post.get();
        // The callback holds a plain pointer because a shared one would make the post own itself
        // through its translation and never be freed.
        for (auto& translation : post->translations)
            translation.SetOnButtonClick(
                [onClick, owner](const std::string& url) { onClick(*owner, url); });
    }
    for (auto& translation : post->translations)
        translation.handleOpenUrl = m_options->handleOpenUrl();
    state->posts.push_back(std::move(post));
}

Engine::Expected<std::string> LiveopsMessaging::CachePath(const RichInboxIndexEntry& entry) const {
    // An empty name has to be refused here, as it would stand for the cache folder itself and not
    // for a file in it.
    if (entry.filename.empty()) return Engine::Fail("INVALID_PATH", "the post has no file name");
    auto resolved = Engine::Paths::ResolveUnder(m_postCacheDir(), entry.filename);
    if (!resolved) return Engine::Unexpected{std::move(resolved).error()};
    return resolved->string();
}

// Any doubt about the cached copy counts as a miss and returns null, upon which FetchJson
// downloads the post and SetPostCache writes the file anew.
std::shared_ptr<RichInboxPost> LiveopsMessaging::GetPostCache(const RichInboxIndexEntry& entry) {
    const auto cached = CachePath(entry);
    if (!cached || !std::filesystem::is_regular_file(*cached)) {
        Log::Debug("[ZAD+] GetPostCache(): Cache file doesn't exist: " + m_postCacheDir() +
                   entry.filename);
        return nullptr;
    }
    const std::string& path = *cached;
    const auto text = CacheFiles::Read(path);
    CacheFiles::Touch(path);
    if (!text) {
        Log::Error("[ZAD+] GetPostCache() failed to read cache file: " + entry.filename + " - " +
                   text.error().message);
        return nullptr;
    }
    if (text->find_first_not_of(" \t\r\n") == std::string::npos) {
        Log::Error("[ZAD+] GetPostCache() cache file is empty: " + entry.filename);
        return nullptr;
    }
    auto read = ReadPost(*text);
    if (!read) {
        Log::Error("[ZAD+] GetPostCache() failed to read cache file: " + entry.filename + " - " +
                   read.error().message);
        return nullptr;
    }
    // The file name carries no version, so the stored address tells whether the copy is current. A
    // post saved from "a.json?version=2" misses once the index asks for "a.json?version=3", and
    // the download then replaces the same file.
    if (read->sourceUrl != entry.fullUri) {
        Log::Debug("[ZAD+] GetPostCache(): Cache URL has changed so we missed the cache: " +
                   read->sourceUrl + " != " + entry.fullUri);
        return nullptr;
    }
    auto post = std::make_shared<RichInboxPost>(std::move(*read));
    Log::Debug("[ZAD+] GetPostCache() cache retrieved: id=" + post->id + " group=" + post->group +
               " " + Fill("version={0} file={1}", post->version, path));
    return post;
}

void LiveopsMessaging::SetPostCache(const RichInboxIndexEntry& entry, RichInboxPost& post) {
    std::error_code ec;
    std::filesystem::create_directories(m_postCacheDir(), ec);
    if (ec) {
        Log::Error("[ZAD+] SetPostCache() failed to create cache directory: " + ec.message());
        return;
    }
    // Set before the post is written, because GetPostCache compares this field on the next read.
    post.sourceUrl = entry.fullUri;
    const auto path = CachePath(entry);
    if (!path) {
        Log::Error("[ZAD+] SetPostCache() failed to write cache file: " + entry.filename +
                   " - the name leads out of the cache folder");
        return;
    }
    if (const auto written = CacheFiles::Write(*path, WritePost(post)))
        Log::Debug("[ZAD+] SetPostCache() cache saved: " + entry.filename);
    else
        Log::Error("[ZAD+] SetPostCache() failed to write cache file: " + entry.filename + " - " +
                   written.error().message);
}

namespace {
std::string Describe(const RichInboxPost& p) {
    return Fill("id={0} group={1} version={2} title={3} ", p.id, p.group, p.version, p.title);
}
bool Contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}
std::string JoinComma(const std::vector<std::string>& list) {
    std::string out;
    for (const auto& item : list) out += (out.empty() ? "" : ",") + item;
    return out;
}
}  // namespace

PostList LiveopsMessaging::FilterPosts(const PostList& posts) const {
    PostList kept;
    // The rules run in sequence and the first that fails drops the post. An empty country or
    // language, or an absent platform, switches its rule off.
    const RichInboxFetchOptions& o = *m_options;
    const int now = o.UtcTimeSeconds() != 0 ? o.UtcTimeSeconds() : m_env.clock->UtcNowSeconds();
    const std::string country = o.CountryCode().value_or("");
    const std::string language = o.LanguageCode().value_or("");
    for (const auto& post : posts) {
        const RichInboxPost& p = *post;
        if (p.status != "live") {
            Log::Debug("[ZAD+] FilterPosts() filtered by status: " +
                       Fill("id={0} group={1} version={2} ", p.id, p.group, p.version) +
                       "title=" + p.title + " status=" + p.status);
            continue;
        }
        if (now < p.startDatetime) {
            Log::Debug("[ZAD+] FilterPosts() filtered by startDatetime: " + Describe(p) +
                       Fill("startDatetime={0}", p.startDatetime));
            continue;
        }
        // Both ends of the period are inclusive: with start 100 and end 200, a post is kept at 100
        // and at 200 and dropped at 99 and at 201.
        if (p.endDatetime < now) {
            Log::Debug("[ZAD+] FilterPosts() filtered by endDatetime: " + Describe(p) +
                       Fill("endDatetime={0}", p.endDatetime));
            continue;
        }
        // The rule needs a list: a flag without countries (absent or empty) restricts nobody.
        if (!country.empty() && p.isFilteredByCountries && !p.filteringCountries.empty() &&
            !Contains(p.filteringCountries, country)) {
            Log::Debug("[ZAD+] FilterPosts() filtered by country: " + Describe(p) +
                       "country=" + country);
            continue;
        }
        // The codes have to match exactly, so "en" does not match a translation marked "en-US".
        if (!language.empty() && p.isFilteredByLanguages &&
            std::none_of(p.translations.begin(), p.translations.end(),
                         [&](const PostTranslation& t) { return t.languageCode == language; })) {
            Log::Debug("[ZAD+] FilterPosts() filtered by language: " + Describe(p) +
                       "language=" + language);
            continue;
        }
        if (o.platform() && !p.platforms.empty()) {
            const Platform platform = *o.platform();
            // Only these two platforms can be compared with the post's list; on another one the
            // post passes this rule with a warning.
            if (platform != Platform::Android && platform != Platform::IOS) {
                Log::Warning("[ZAD+] FilterPosts() unknown platform: " +
                             Fill("{0}, platform filtering is disabled.", PlatformName(platform)));
            } else if (!Contains(p.platforms, platform == Platform::Android ? "Android" : "iOS")) {
                Log::Debug("[ZAD+] FilterPosts() filtered by platform: " + Describe(p) +
                           "post_platforms=" + JoinComma(p.platforms) +
                           " filter_platform=" + PlatformName(platform));
                continue;
            }
        }
        if (!p.gameVersion.empty() && !AppVersionFilterPassed(p.gameVersion)) continue;
        kept.push_back(post);
    }
    return kept;
}

namespace {
// One dotted part as a signed decimal: leading white space and a sign allowed, nothing after the
// digits, within 32 bits.
bool ParseVersionPart(std::string_view part, long long& value) {
    size_t at = 0;
    while (at < part.size() && std::isspace(static_cast<unsigned char>(part[at]))) ++at;
    // std::from_chars accepts a minus sign but no plus, so the plus is skipped by hand. The test
    // after it refuses "+-5", which would otherwise be read as -5.
    if (at < part.size() && part[at] == '+') {
        ++at;
        if (at < part.size() && part[at] == '-') return false;
    }
    const char* first = part.data() + at;
    const char* last = part.data() + part.size();
    const auto [end, code] = std::from_chars(first, last, value);
    // Requiring the end of the part refuses "3b", and an empty part fails because from_chars finds
    // no digits.
    return code == std::errc() && end == last && value >= INT32_MIN && value <= INT32_MAX;
}
}  // namespace

// Each part weighs 1000 times the one to its right: "1.2.3" is 3 + 2 * 1000 + 1 * 1000000 =
// 1002003. Two versions compare properly only with the same number of parts, each below 1000,
// since "1.2" is just 1002.
Engine::Expected<int> LiveopsMessaging::ConvertAppVersionToNumber(const std::string& version) {
    // Parts from the last one back; an empty version or a trailing dot makes an empty part.
    int64_t sum = 0;
    int64_t weight = 1;
    size_t end = version.size();
    for (;;) {
        // After a leading dot `end` is 0, and `end - 1` would wrap round and search the whole text
        // again. The test makes the last part empty instead, which fails to parse.
        const size_t dot = end == 0 ? std::string::npos : version.rfind('.', end - 1);
        const size_t begin = dot == std::string::npos ? 0 : dot + 1;
        const std::string_view part(version.data() + begin, end - begin);
        long long value = 0;
        if (!ParseVersionPart(part, value))
            return Engine::Fail("INVALID_ARGUMENT", "Input string was not in a correct format: \"" +
                                                        std::string(part) + "\"");
        sum += value * weight;
        weight *= 1000;
        // The sum is a signed 32-bit number; wrap as the platform's arithmetic does rather than
        // overflow.
        sum = static_cast<int32_t>(static_cast<uint32_t>(sum));
        weight = static_cast<int32_t>(static_cast<uint32_t>(weight));
        if (dot == std::string::npos) break;
        end = dot;
    }
    return static_cast<int>(sum);
}

// Knows two forms, ">=" and "<", and lets the post pass whenever the condition cannot be
// evaluated. For app version 1.2.3 (1002003), ">=1.2.0" (1002000) passes and "<1.2.0" does not.
// "<=1.2.0" is taken as "<" with the value "=1.2.0", which fails to parse, so the post passes with
// a warning.
bool LiveopsMessaging::AppVersionFilterPassed(const std::string& filterCondition) const {
    if (filterCondition.empty()) return true;
    AppVersionFilterMode mode;
    std::string rest;
    if (filterCondition.starts_with(">=")) {
        mode = AppVersionFilterMode::GreaterOrEqual;
        rest = filterCondition.substr(2);
    } else if (filterCondition.starts_with("<")) {
        mode = AppVersionFilterMode::Less;
        rest = filterCondition.substr(1);
    } else {
        return true;
    }
    if (rest.empty()) return true;
    const auto wanted = ConvertAppVersionToNumber(rest);
    if (!wanted) {
        Log::Warning("[ZAD+] Incorrect appVersion filter value (" + rest +
                     "): " + wanted.error().message);
        return true;
    }
    // The app's own version is the same for every post: parsed once per version text.
    if (m_ownVersion.text != m_env.appVersion || !m_ownVersion.parsed) {
        m_ownVersion.text = m_env.appVersion;
        m_ownVersion.parsed = true;
        // A failed parse is kept as well, so a malformed app version is not parsed again for each
        // post.
        m_ownVersion.number = ConvertAppVersionToNumber(m_env.appVersion);
    }
    if (!m_ownVersion.number) {
        Log::Warning("[ZAD+] Incorrect app version (" + m_env.appVersion +
                     "): " + m_ownVersion.number.error().message);
        return true;
    }
    const int own = *m_ownVersion.number;
    return mode == AppVersionFilterMode::GreaterOrEqual ? own >= *wanted : own < *wanted;
}

PostList LiveopsMessaging::SortPosts(PostList posts) {
    // Highest sortOrder first, then the latest start, then the id in descending text order, where
    // "9" comes before "10". The id settles ties that would otherwise depend on which download
    // finished first.
    std::stable_sort(posts.begin(), posts.end(), [](const auto& a, const auto& b) {
        if (a->sortOrder != b->sortOrder) return a->sortOrder > b->sortOrder;
        if (a->startDatetime != b->startDatetime) return a->startDatetime > b->startDatetime;
        return a->id > b->id;
    });
    return posts;
}

std::set<std::string> LiveopsMessaging::ReadMarks() const {
    std::set<std::string> marks;
    if (!m_env.settings) return marks;
    std::stringstream in(m_env.settings->GetString(m_readMessagesKey));
    // The marks are one comma-separated text, so an id must not contain a comma. Empty items are
    // skipped: "a,,b" gives a and b.
    for (std::string id; std::getline(in, id, ',');)
        if (!id.empty()) marks.insert(id);
    return marks;
}

void LiveopsMessaging::MarkMessageAsRead(RichInboxPost& post) {
    if (post.isRead) return;
    Log::Debug("[ZAD+] Marking message as read: id=" + post.id + " title=" + post.title);
    post.isRead = true;
    // Only a mark that is newly stored lowers the count. Without settings, or when the id is
    // already listed, just the flag on the post changes.
    if (ReadMarks().contains(post.id) || !m_env.settings) return;
    std::string stored = m_env.settings->GetString(m_readMessagesKey);
    stored += (stored.empty() ? "" : ",") + post.id;
    m_env.settings->SetString(m_readMessagesKey, stored);
    m_env.settings->Save();
    // Comes after the save, so listeners that look up the read marks already find this post.
    SetUnreadCount(m_unreadMessagesCount - 1);
}

// Works from the index alone, without downloading or filtering posts, so the count can differ from
// the one FetchMessages sets later.
void LiveopsMessaging::SetUnreadMessageCount(std::shared_ptr<RichInboxIndex> index) {
    const auto parsed = ParseIndex(std::move(index));
    if (parsed->posts->empty()) {
        SetUnreadCount(0);
        return;
    }
    Log::Debug(
        Fill("[ZAD+] Getting number of unread messages from index v={0}", parsed->indexVersion));
    const auto marks = ReadMarks();
    std::set<std::string> readIds;
    for (const auto& entry : *parsed->posts)
        if (marks.contains(PostIdOf(entry))) readIds.insert(PostIdOf(entry));
    // With 5 entries, 2 of them with different ids that are marked as read, the count is 3.
    SetUnreadCount(static_cast<int>(parsed->posts->size() - readIds.size()));
}

Engine::Routine LiveopsMessaging::CleanupCache(std::string cacheDir, int unusedCacheExpiryDays) {
    std::error_code ec;
    if (!std::filesystem::is_directory(cacheDir, ec)) co_return;
    co_await Engine::WaitForSecondsRealtime(3.0f);
    // The days are widened to 64 bits before the multiplication; 30 days, for example, are 2592000
    // seconds before now.
    const int64_t threshold = CacheFiles::LocalNow() - int64_t{unusedCacheExpiryDays} * 86400;
    Log::Debug(Fill("[ZAD+] CleanupCache() started on {0} threshold={1}", cacheDir,
                    CacheFiles::FormatTime(threshold)));
    std::filesystem::directory_iterator it(cacheDir, ec);
    // Stepping with increment(ec) reports a failure through the code instead of throwing; it ends
    // the loop and is logged below.
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const std::string path = it->path().string();
        const auto lastAccess = CacheFiles::LastAccess(path);
        // A file is kept when its last access is unknown or lies exactly on the threshold.
        if (!lastAccess || *lastAccess >= threshold) continue;
        Log::Debug("[ZAD+] CleanupCache() removing unused cache " +
                   Fill("(last access {0}): {1}", CacheFiles::FormatTime(*lastAccess),
                        it->path().filename().string()));
        std::filesystem::remove(it->path(), ec);
    }
    if (ec) Log::Error("[ZAD+] CleanupCache() failed to cleanup cache: " + ec.message());
}

}  // namespace Vantor::Dadadez::Messaging
