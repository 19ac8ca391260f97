#pragma once
// Backend test doubles for the hub's tests: a remote config held in memory, an analytics service
// that records what it is sent, and the backend app made of them.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/backend/Analytics.h"
#include "platform/backend/App.h"
#include "platform/backend/RemoteConfig.h"

namespace Vantor::Testing {

class MemoryRemoteConfig final : public Backend::RemoteConfig {
  public:
    Engine::Task<void> FetchAsync(std::chrono::seconds) override {
        ++fetches;
        if (staged) values = *staged;
        info.lastFetchStatus = Backend::LastFetchStatus::Success;
        return Engine::Task<void>::FromResult();
    }
    Engine::Task<bool> ActivateAsync() override { return Engine::Task<bool>::FromResult(true); }
    Engine::Task<void> SetDefaultsAsync(std::map<std::string, std::string>) override {
        return Engine::Task<void>::FromResult();
    }
    Backend::ConfigInfo Info() const override { return info; }
    Backend::ConfigValue GetValue(const std::string& key) const override {
        const auto it = values.find(key);
        if (it == values.end()) return {};
        return {it->second, Backend::ValueSource::RemoteValue};
    }
    std::vector<std::string> Keys() const override {
        std::vector<std::string> keys;
        for (const auto& entry : values) keys.push_back(entry.first);
        return keys;
    }

    std::map<std::string, std::string> values;  // what reads see now
    // What the next fetch brings in place of `values`; unset, fetches leave them as they are.
    std::optional<std::map<std::string, std::string>> staged;
    Backend::ConfigInfo info;  // pending until the first fetch
    int fetches = 0;
};

struct SentEvent {
    std::string name;
    std::vector<Backend::Parameter> params;
    // The parameter's value as text (integers in decimal), empty when absent.
    std::string operator[](const std::string& key) const {
        for (const auto& p : params) {
            if (p.name != key) continue;
            if (const auto* s = std::get_if<std::string>(&p.value)) return *s;
            if (const auto* i = std::get_if<std::int64_t>(&p.value)) return std::to_string(*i);
            return std::to_string(std::get<double>(p.value));
        }
        return {};
    }
};

class RecordingAnalytics final : public Backend::Analytics {
  public:
    void LogEvent(std::string name, std::vector<Backend::Parameter> parameters) override {
        events.push_back({std::move(name), std::move(parameters)});
    }
    void SetUserProperty(std::string, std::optional<std::string>) override {}
    void SetUserId(std::optional<std::string>) override {}
    void LogScreenView(std::string screenName, std::string) override {
        screens.push_back(std::move(screenName));
    }
    void SetAnalyticsCollectionEnabled(bool) override {}
    Engine::Task<std::string> GetAppInstanceIdAsync() override {
        return Engine::Task<std::string>::FromResult("test-instance");
    }
    Engine::Task<void> FlushAsync() override { return Engine::Task<void>::FromResult(); }
    std::vector<SentEvent> Named(const std::string& name) const {
        std::vector<SentEvent> out;
        for (const auto& e : events)
            if (e.name == name) out.push_back(e);
        return out;
    }
    std::vector<SentEvent> events;
    std::vector<std::string> screens;
};

// A backend app of these doubles. Its dependency check reports the backend unavailable, so the
// app system runs without the account clients, which the hub's screens do not use.
inline std::shared_ptr<Backend::App> MakeHubBackend(const std::string& name,
                                                    std::shared_ptr<MemoryRemoteConfig> config,
                                                    std::shared_ptr<RecordingAnalytics> analytics) {
    Backend::App::Clients clients;
    clients.remoteConfig = std::move(config);
    clients.analytics = std::move(analytics);
    clients.checkDependencies = [] {
        return Engine::Task<Backend::DependencyResult>::FromResult(
            {Backend::DependencyStatus::UnavailableOther, "not in these tests"});
    };
    return std::make_shared<Backend::App>(name, std::move(clients));
}

}  // namespace Vantor::Testing
