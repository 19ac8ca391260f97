// The LiveOps rules on documents from outside: a post through the inbox filters (languages,
// countries, platforms, versions, time windows) and the sort, and placements through their
// conditions, with a few sets of device options.
#include "app/liveops/DocumentReaders.h"
#include "app/liveops/LiveopsMessaging.h"
#include "fuzz/FuzzSupport.h"

namespace {

using namespace Vantor::Dadadez::Messaging;

// Offers the input to three document readers and runs whatever reads successfully through the
// rules of one LiveopsMessaging. That object is built on first use and shared by all later inputs,
// so the options and placements given to it outlast a single call. The times passed in are
// constants or come from the document, not from a clock.
LiveopsMessaging& Messaging() {
    static LiveopsMessaging messaging = [] {
        MessagingEnvironment environment;
        environment.isAppInstalled = [](const std::string& package) {
            // Decides by name length, so both answers occur without a device: "ab" counts as
            // installed, "abc" does not.
            return package.size() % 2 == 0;
        };
        environment.appVersion = "2.3.1";
        return LiveopsMessaging(nullptr, std::move(environment));
    }();
    return messaging;
}

std::shared_ptr<RichInboxFetchOptions> OptionsFor(int variant, int now) {
    auto options = std::make_shared<RichInboxFetchOptions>(30.0f);
    options->SetUtcTimeSeconds(now);
    options->SetLanguageCode(variant == 0 ? std::optional<std::string>("en")
                                          : std::optional<std::string>("es-419"));
    // Variant 0 leaves the country unset, so the filters also meet a missing value.
    options->SetCountryCode(variant == 0 ? std::nullopt : std::optional<std::string>("MX"));
    options->SetPlatform(variant == 0 ? Platform::Android : Platform::IOS);
    return options;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = Vantor::Fuzz::AsText(data, size);
    auto& messaging = Messaging();
    if (auto post = ReadPost(text); post) {
        const auto shared = std::make_shared<RichInboxPost>(std::move(*post));
        for (int variant = 0; variant < 2; ++variant) {
            // A post starting at 100 is filtered at 100 and then at 101. It is passed in twice, so
            // the sort can meet equal elements.
            messaging.SetOptions(OptionsFor(variant, shared->startDatetime + variant));
            (void)LiveopsMessaging::SortPosts(messaging.FilterPosts({shared, shared}));
        }
        (void)messaging.AppVersionFilterPassed(shared->gameVersion);
    }
    if (auto placements = ReadPlacements(text); placements) {
        const std::string document(text);
        // CheckPlacement below gets only an id, so the messaging object needs the document loaded
        // first.
        messaging.LoadPlacements([&document] { return document; });
        for (const auto& placement : placements->placements) {
            (void)messaging.CheckConditions(placement.conditions, nullptr, 1'700'000'000, 0, 10, 1,
                                            1);
            (void)messaging.CheckPlacement(placement.id);
        }
    }
    // Here the last-shown time and daily count come from the document, where the loop above passes
    // no instance and zero.
    if (auto instance = ReadPlacementInstance(text); instance) {
        for (const auto& placement : instance->placements)
            (void)messaging.CheckConditions(placement.conditions, &*instance, 1'700'000'000,
                                            instance->timeStampLastShown, 10,
                                            instance->timesTriggeredDaily, 1);
    }
    return 0;
}
