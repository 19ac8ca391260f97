#include "emulator/Admin.h"

#include "emulator/Cluster.h"
#include "emulator/DataFolder.h"
#include "emulator/Records.h"
#include "emulator/Settings.h"
#include "emulator/Store.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <tuple>

namespace Vantor::Emulator::Admin {

namespace {

std::unique_ptr<Store> OpenStore(const Location& where, std::ostream& err) {
    std::error_code error;
    if (where.store.empty() && !std::filesystem::is_directory(where.dataDir, error)) {
        err << "no data folder at " << where.dataDir.string() << "\n";
        return nullptr;
    }
    auto store = Emulator::OpenStore(where.store, where.dataDir);
    if (!store->OpenError().empty()) {
        err << store->OpenError() << "\n";
        return nullptr;
    }
    return store;
}

// A missing or unreadable file gives an empty string, which SendPush takes as a sign that no
// server is running.
std::string ReadLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// "2027-01-02 16:40:12 UTC (1767372012000)": read by a person, the milliseconds kept for scripts.
std::string ReadableTime(int64_t ms) {
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    char text[32] = "";
    if (gmtime_r(&seconds, &utc)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
    return std::string(text) + " (" + std::to_string(ms) + ")";
}

}  // namespace

int PrintMail(const Location& where, const std::string& address, std::ostream& out,
              std::ostream& err) {
    auto store = OpenStore(where, err);
    if (!store) return 1;
    std::string email = address;
    for (char& c : email) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto mails = Records::ListMails(*store, email);
    if (mails.empty()) out << "no mail" << (address.empty() ? "" : " for " + address) << "\n";
    for (const auto& mail : mails) {
        out << "To: " << mail.email << "\nSubject: " << mail.subject << "\nKind: " << mail.kind
            << "\nTime: " << ReadableTime(mail.timeMs) << "\nCode: " << mail.code
            << "\nLink: " << mail.link << "\n\n";
    }
    return 0;
}

int SetConfig(const Location& where, const std::string& key, const std::string& value,
              std::ostream& out, std::ostream& err) {
    if (key.empty()) {
        err << "the key is empty\n";
        return 2;
    }
    std::string text = value;
    if (!value.empty() && value.front() == '@') {
        std::ifstream in(value.substr(1), std::ios::binary);
        if (!in) {
            err << "cannot read " << value.substr(1) << "\n";
            return 1;
        }
        std::stringstream contents;
        contents << in.rdbuf();
        text = contents.str();
    }
    auto store = OpenStore(where, err);
    if (!store) return 1;
    if (!Records::SetConfig(*store, key, text)) {
        err << "cannot store the value\n";
        return 1;
    }
    out << "set " << key << " (" << text.size() << " bytes)\n";
    return 0;
}

namespace {

struct ListedValue {
    std::string text;
    std::string source;
    bool served = true;
};

std::string ReplaceAll(std::string text, std::string_view from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The start of a long or multi-line value on one line (line breaks and their indents read as one
// space), cut on a character boundary, and the value's size.
std::string Shortened(const std::string& text) {
    constexpr size_t kShown = 80;
    if (text.size() <= kShown + 20 && text.find('\n') == std::string::npos) return text;
    std::string line;
    for (size_t i = 0; i < text.size() && line.size() < kShown; ++i) {
        if (text[i] != '\n' && text[i] != '\r') {
            line += text[i];
            continue;
        }
        while (i + 1 < text.size() && std::isspace(static_cast<unsigned char>(text[i + 1]))) ++i;
        line += ' ';
    }
    size_t cut = std::min(line.size(), kShown);
    while (cut > 0 && cut < line.size() && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
        --cut;
    return line.substr(0, cut) + " ... (" + std::to_string(text.size()) + " bytes)";
}

std::map<std::string, ListedValue> DefaultValues(const Settings& settings,
                                                 const std::filesystem::path& contentDir) {
    std::map<std::string, ListedValue> values;
    for (const auto& [key, value] : settings.configDefaults) {
        const auto file = ConfigDefaultFile(value, contentDir);
        if (auto text = ResolveConfigDefault(value, contentDir)) {
            values[key] = {std::move(*text),
                           file ? "default, file " + value.substr(1) : std::string("default")};
        } else {
            values[key] = {{}, "default file " + value.substr(1) + " cannot be read", false};
        }
    }
    return values;
}

}  // namespace

int ListConfig(const Location& where, std::ostream& out, std::ostream& err,
               const ConfigListing& listing) {
    auto store = OpenStore(where, err);
    if (!store) return 1;
    std::optional<ServedFrom> sources;
    if (!listing.contentDir.empty() || !listing.settingsFile.empty())
        sources = ServedFrom{listing.contentDir, listing.settingsFile};
    else if (!where.dataDir.empty())
        sources = ReadServedFrom(where.dataDir);

    std::map<std::string, ListedValue> values;
    if (sources) {
        Settings settings;
        const auto file = SettingsFileFor(sources->settingsFile, sources->contentDir);
        if (const auto error = LoadSettings(file, settings); !error.empty()) {
            err << error << "\n";
            return 1;
        }
        values = DefaultValues(settings, sources->contentDir);
    }
    for (auto& [key, value] : Records::ListConfig(*store)) {
        const bool overDefault = values.contains(key);
        values[key] = {std::move(value), overDefault ? "stored, over the default" : "stored"};
    }

    const std::string running = where.dataDir.empty() ? "" : ReadLine(where.dataDir / "server.url");
    bool unexpanded = false;
    if (values.empty()) out << "no config values\n";
    for (auto& [key, value] : values) {
        if (!value.served) {
            out << key << ": not served (" << value.source << ")\n";
            continue;
        }
        if (!running.empty())
            value.text = ReplaceAll(std::move(value.text), "{{content}}", running + "/content");
        unexpanded = unexpanded || value.text.find("{{content}}") != std::string::npos;
        out << key << " = " << (listing.full ? value.text : Shortened(value.text)) << "  ["
            << value.source << "]\n";
    }
    if (!sources) {
        out << "(defaults not shown: no server has run on this folder; give --content DIR and "
               "--settings FILE as to serve)\n";
    }
    if (unexpanded)
        out << "({{content}} is served as the running server's address followed by /content)\n";
    return 0;
}

int PrintEvents(const Location& where, const std::string& name, std::ostream& out,
                std::ostream& err) {
    auto store = OpenStore(where, err);
    if (!store) return 1;
    for (const auto& record : Records::ListAnalytics(*store, name)) {
        out << record.timeMs << " " << record.kind << " " << record.name
            << " instance=" << record.appInstanceId << " user=" << record.userId << " "
            << record.detailsJson << "\n";
    }
    return 0;
}

int ListPushTokens(const Location& where, std::ostream& out, std::ostream& err) {
    auto store = OpenStore(where, err);
    if (!store) return 1;
    const auto rows = store->Query(
        "SELECT p.instance_id, p.token, COALESCE(u.email, '') FROM push_tokens p LEFT JOIN users u "
        "ON u.fcm_token = p.token ORDER BY p.instance_id");
    if (rows.empty()) out << "no push tokens yet\n";
    if (!rows.empty()) out << "instance token [user]\n";
    for (const auto& row : rows) {
        out << AsText(row[0]) << " " << AsText(row[1]);
        if (!AsText(row[2]).empty()) out << " " << AsText(row[2]);
        out << "\n";
    }
    return 0;
}

int SupportReply(const Location& where, const std::string& user, const std::string& text,
                 std::ostream& out, std::ostream& err) {
    if (user.empty() || text.empty()) {
        err << "a reply needs a user and a text\n";
        return 2;
    }
    auto store = OpenStore(where, err);
    if (!store) return 1;
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    if (!Records::AddSupportReply(*store, user, text, now)) {
        err << "cannot store the reply\n";
        return 1;
    }
    out << "replied to " << user << " (" << Records::CountUnseenSupportReplies(*store, {user})
        << " unread)\n";
    return 0;
}

int SendPush(const Location& where, const PushMessage& message, std::ostream& out,
             std::ostream& err) {
    std::string url;
    std::string key;
    if (where.store.empty()) {
        url = ReadLine(where.dataDir / "server.url");
        key = ReadLine(where.dataDir / "admin.key");
    } else if (auto store = OpenStore(where, err)) {
        if (const auto live = LiveInstance(*store)) std::tie(url, key) = *live;
    } else {
        return 1;
    }
    if (url.rfind("http://127.0.0.1:", 0) != 0 || key.empty()) {
        err << "no server is running on "
            << (where.store.empty() ? where.dataDir.string() : std::string("that store")) << "\n";
        return 1;
    }
    httplib::Client client(url);
    client.set_connection_timeout(5, 0);
    client.set_read_timeout(10, 0);
    const nlohmann::json request = {{"token", message.token},
                                    {"title", message.title},
                                    {"body", message.body},
                                    {"data", message.data},
                                    {"link", message.link}};
    const auto response =
        client.Post("/admin/push", {{"X-Admin-Key", key}}, request.dump(), "application/json");
    if (!response) {
        err << "cannot reach the server at " << url << "\n";
        return 1;
    }
    const auto answer = nlohmann::json::parse(response->body, nullptr, false);
    if (response->status != 200 || !answer.is_object()) {
        err << "the server refused: " << response->body << "\n";
        return 1;
    }
    const bool delivered = answer.value("delivered", false);
    out << (delivered ? "delivered" : "not delivered: no app is connected with that token") << "\n";
    return delivered ? 0 : 3;
}

}  // namespace Vantor::Emulator::Admin
