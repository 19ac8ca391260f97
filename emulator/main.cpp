// vantor-backend: the local backend emulator and its admin commands.
#include "emulator/Admin.h"
#include "emulator/Server.h"
#include "emulator/SharedStores.h"

#include <CLI/CLI.hpp>

#include <pthread.h>
#include <csignal>
#include <iostream>

namespace {

// Builds one command line whose subcommands either run the server in this process or act once on a
// store and exit. Parsing only fills local variables of main, several of them shared between
// subcommands; the chain of parsed() checks then picks one action, whose result becomes the exit
// code. Serving blocks until a stop signal arrives, while the admin commands all go through one
// Location made from the data folder and store options. Serve returns 1 when the server does not
// start, and main returns 2 for a command line that parses but lacks something needed.
int Serve(const std::string& dataDir, const std::string& contentDir, int port,
          const std::string& settings, const std::string& store, const std::string& bus) {
    // Block the stop signals before any thread starts, then wait for them here.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // New threads inherit this mask. Were it set after Start, a server thread could take SIGINT or
    // SIGTERM with the default action and end the process before Stop runs.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    Vantor::Emulator::Server server;
    Vantor::Emulator::Options options;
    options.dataDir = dataDir;
    options.contentDir = contentDir;
    options.settingsFile = settings;
    options.port = port;
    options.store = store;
    options.bus = bus;
    const auto started = server.Start(options);
    if (!started.ok) {
        std::cerr << "vantor-backend: " << started.error << "\n";
        return 1;
    }
    // std::endl flushes, so a process reading this through a pipe gets the address now, before
    // this thread blocks in sigwait.
    std::cout << "listening on " << started.baseUrl << std::endl;
    int received = 0;
    sigwait(&signals, &received);
    server.Stop();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Vantor::Emulator::EnableSharedStores();
    CLI::App app{"Vantor+ local backend emulator"};
    app.require_subcommand(1);
    // The options hold references to these variables, so they have to outlive the parse.
    // Subcommands can share dataDir and store because exactly one top-level subcommand is
    // accepted.
    std::string dataDir;
    std::string contentDir;
    std::string settings;
    int port = 0;

    auto* serve = app.add_subcommand("serve", "run the server until SIGINT or SIGTERM");
    serve->add_option("--data", dataDir, "data folder")->required();
    serve->add_option("--content", contentDir, "content folder")->required();
    serve->add_option("--port", port, "port on 127.0.0.1 (0 = ephemeral)")
        ->check(CLI::Range(0, 65535));
    serve->add_option("--settings", settings, "settings file (JSON)");
    std::string store;
    std::string bus;
    serve->add_option("--store", store,
                      "shared store, postgresql://USER@HOST:PORT/DB (default: SQLite in --data)");
    serve->add_option("--bus", bus, "bus between instances of a shared store, nats://HOST:PORT");
    // The admin commands act on the data folder's store, or on the shared store --store names.
    auto where = [&](CLI::App* command, const char* help = "data folder") {
        // Neither option is required here, because either one is enough; that is checked after
        // parsing.
        command->add_option("--data", dataDir, help);
        command->add_option("--store", store, "shared store, postgresql://USER@HOST:PORT/DB");
    };

    std::string address;
    auto* mail = app.add_subcommand("mail", "print the outbox");
    where(mail);
    mail->add_option("address", address, "only mail to this address");

    auto* config = app.add_subcommand("config", "remote config values");
    config->require_subcommand(1);
    std::string key;
    std::string value;
    auto* set = config->add_subcommand("set", "set KEY to VALUE or to the contents of @FILE");
    where(set);
    set->add_option("key", key)->required();
    set->add_option("value", value)->required();
    Vantor::Emulator::Admin::ConfigListing listing;
    auto* list = config->add_subcommand(
        "list", "print every value GET /config serves and where each comes from");
    where(list);
    list->add_option("--content", listing.contentDir,
                     "content folder of the defaults (default: the last server's on --data)");
    list->add_option("--settings", listing.settingsFile,
                     "settings file of the defaults (default: the content folder's)");
    list->add_flag("--full", listing.full, "print long values whole");

    auto* push = app.add_subcommand("push", "push messages");
    push->require_subcommand(1);
    Vantor::Emulator::PushMessage message;
    std::vector<std::string> values;
    auto* send = push->add_subcommand("send", "send a message to one app (the server must run)");
    where(send, "data folder of the running server");
    send->add_option("--token", message.token, "push token (see `push tokens`)")->required();
    send->add_option("--title", message.title, "title");
    send->add_option("--body", message.body, "text");
    send->add_option("--link", message.link, "link the app opens when the message is tapped");
    send->add_option("--value", values, "KEY=VALUE entry of the message's data (repeatable)");
    auto* tokens = push->add_subcommand("tokens", "list the push tokens issued so far");
    where(tokens);

    std::string name;
    auto* events = app.add_subcommand("events", "print analytics and crash records");
    where(events);
    events->add_option("--name", name, "only records with this name");

    std::string supportUser;
    std::string supportText;
    auto* support = app.add_subcommand("support", "the support desk's conversations");
    support->require_subcommand(1);
    auto* reply =
        support->add_subcommand("reply", "post an agent's reply to a user's conversation");
    where(reply);
    reply->add_option("--user", supportUser, "the user's vendor id or e-mail address")->required();
    reply->add_option("--text", supportText, "the reply")->required();

    // Returns from main on a parse error and also for --help, so the code below sees only a
    // command line that satisfied the required options and subcommands.
    CLI11_PARSE(app, argc, argv);
    namespace Admin = Vantor::Emulator::Admin;
    // Comes before the check below because the parser already requires --data for serve, even when
    // --store is given.
    if (serve->parsed()) return Serve(dataDir, contentDir, port, settings, store, bus);
    if (dataDir.empty() && store.empty()) {
        std::cerr << "vantor-backend: --data DIR or --store URL is required\n";
        return 2;
    }
    const Admin::Location location(dataDir, store);
    // From here on the innermost commands are tested, such as set or reply; their parents config,
    // push and support only group them.
    if (mail->parsed()) return Admin::PrintMail(location, address, std::cout, std::cerr);
    if (set->parsed()) return Admin::SetConfig(location, key, value, std::cout, std::cerr);
    if (list->parsed()) return Admin::ListConfig(location, std::cout, std::cerr, listing);
    if (events->parsed()) return Admin::PrintEvents(location, name, std::cout, std::cerr);
    if (reply->parsed())
        return Admin::SupportReply(location, supportUser, supportText, std::cout, std::cerr);
    if (tokens->parsed()) return Admin::ListPushTokens(location, std::cout, std::cerr);
    if (send->parsed()) {
        for (const auto& item : values) {
            // Splits at the first equals sign, so the value may hold more of them: "link=a=b"
            // gives key "link" and value "a=b". "k=" stores an empty value, while "k" and "=v" are
            // refused.
            const auto equals = item.find('=');
            if (equals == std::string::npos || equals == 0) {
                std::cerr << "vantor-backend: --value needs KEY=VALUE, got \"" << item << "\"\n";
                return 2;
            }
            message.data[item.substr(0, equals)] = item.substr(equals + 1);
        }
        // Reached only after every entry has passed, so one malformed --value means nothing is
        // sent.
        return Admin::SendPush(location, message, std::cout, std::cerr);
    }
    // Each innermost command has returned above; this catches a subcommand added without its own
    // branch.
    return 2;
}
