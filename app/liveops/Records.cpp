/*
 * Picks the translation of a post that best fits a language, cuts that translation's body into
 * blocks on first use, and derives a post's id from its index entry. A caller gets a translation
 * first and then asks it for its blocks, which are parsed once and kept inside the translation.
 * The button callback has to be set before that first request, because it is handed over during
 * parsing.
 */
#include "app/liveops/Records.h"

#include "app/liveops/PostBlocks.h"

namespace Vantor::Dadadez::Messaging {

namespace {
// A template so that the const and non-const getters share one search; the result points into the
// post's own vector, so adding or removing translations can invalidate it.
template <class Post>
auto* FindTranslation(Post& post, const std::string& languageCode) {
    // The decltype operand is never evaluated, so an empty vector is fine here.
    decltype(&post.translations[0]) english = nullptr;
    for (auto& t : post.translations) {
        if (t.languageCode == languageCode) return &t;
        // Later matches overwrite earlier ones: with fr, en, de, en, asking for "es" gives the
        // fourth entry, while asking for "en" returns the second at once.
        if (t.languageCode == "en") english = &t;
    }
    if (english) return english;
    return post.translations.empty() ? nullptr : &post.translations.front();
}
}  // namespace

const PostTranslation* RichInboxPost::GetTranslation(const std::string& languageCode) const {
    return FindTranslation(*this, languageCode);
}

PostTranslation* RichInboxPost::GetTranslation(const std::string& languageCode) {
    return FindTranslation(*this, languageCode);
}

const std::vector<std::shared_ptr<IRichInboxPostBlock>>& PostTranslation::Blocks() const {
    // Tests whether a parse has happened, not whether it gave blocks, so an empty result is kept
    // too. Later changes to body or callback don't reach the kept blocks.
    if (!m_parsedBlocks)
        m_parsedBlocks = ParseHtml(body, languageCode, subject, m_onButtonClick, handleOpenUrl);
    return *m_parsedBlocks;
}

std::string PostIdOf(const RichInboxIndexEntry& entry) {
    std::string id = entry.filename;
    // Each search restarts at the front, so a suffix formed by an erase goes too: "a.js.jsonon"
    // becomes "a.json", then "a".
    for (size_t at; (at = id.find(".json")) != std::string::npos;) id.erase(at, 5);
    return id;
}

// One row per title of the studio, this hub included.
const char* const RichInboxPost::gamesJson = R"([
{"id":"vnplus","android":"com.vantor.plus","ios":"vantorplus://"},
{"id":"skyfarm","android":"com.vantor.skyfarm","ios":"skyfarm://"},
{"id":"gemrush","android":"com.vantor.gemrush","ios":"gemrush://"},
{"id":"tinyknights","android":"com.vantor.tinyknights","ios":"tinyknights://"},
{"id":"harbor","android":"com.vantor.harborheroes","ios":"harborheroes://"},
{"id":"puzzlepaws","android":"com.vantor.puzzlepaws","ios":"puzzlepaws://"},
{"id":"nitrodrift","android":"com.vantor.nitrodrift","ios":"nitrodrift://"},
{"id":"moonbakery","android":"com.vantor.moonbakery","ios":"moonbakery://"},
{"id":"zenblocks","android":"com.vantor.zenblocks","ios":"zenblocks://"},
{"id":"pirategold","android":"com.vantor.pirategold","ios":"pirategold://"},
{"id":"dinodash","android":"com.vantor.dinodash","ios":"dinodash://"},
{"id":"galaxycafe","android":"com.vantor.galaxycafe","ios":"galaxycafe://"},
{"id":"wordgrove","android":"com.vantor.wordgrove","ios":"wordgrove://"},
{"id":"snowpeak","android":"com.vantor.snowpeak","ios":"snowpeak://"},
{"id":"candycove","android":"com.vantor.candycove","ios":"candycove://"},
{"id":"robobuddies","android":"com.vantor.robobuddies","ios":"robobuddies://"},
{"id":"mysticmaze","android":"com.vantor.mysticmaze","ios":"mysticmaze://"},
{"id":"fishfolk","android":"com.vantor.fishfolk","ios":"fishfolk://"},
{"id":"cityspark","android":"com.vantor.cityspark","ios":"cityspark://"},
{"id":"petparade","android":"com.vantor.petparade","ios":"petparade://"},
{"id":"jungleloop","android":"com.vantor.jungleloop","ios":"jungleloop://"},
{"id":"legacyquest","android":"com.vantor.legacyquest","ios":"legacyquest://"},
{"id":"beachball","android":"com.vantor.beachball","ios":"beachball://"},
{"id":"oldtown","android":"com.vantor.oldtown","ios":"oldtown://"}
])";

}  // namespace Vantor::Dadadez::Messaging
