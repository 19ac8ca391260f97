#pragma once
// A throwaway PostgreSQL cluster (initdb in a temporary folder, run by an unprivileged user when
// the tests run as root) and a nats-server, both on ephemeral loopback ports, for the tests and
// benchmarks of backend instances that share them. Header-only, like SseClient.h: the emulator
// library does not carry it.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace Vantor::Emulator::Testing {

inline int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

inline bool PortAnswers(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return ok;
}

// A child process started with argv, its output in `log`; killed (SIGKILL) when dropped.
class ChildProcess {
  public:
    ChildProcess(const std::vector<std::string>& argv, const std::filesystem::path& log) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<char*> args;
        for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        if (posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ChildProcess() { Kill(SIGKILL); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    void Kill(int signal) {
        if (m_pid <= 0) return;
        kill(m_pid, signal);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

  private:
    pid_t m_pid = -1;
};

inline int Shell(const std::string& command) {
    return std::system(command.c_str());
}

// The PostgreSQL server and the NATS server the instances of one test share.
class SharedServers {
  public:
    // Empty when both run; else why not ("not installed" when the servers are missing). Tests
    // leave `durable` off: PostgreSQL then skips flushing to disk, which a killed backend
    // process does not need.
    std::string Start(bool durable = false) {
        std::string pgBin;
        std::error_code ignored;
        for (const auto& version :
             std::filesystem::directory_iterator("/usr/lib/postgresql", ignored)) {
            if (std::filesystem::exists(version.path() / "bin" / "initdb"))
                pgBin = version.path() / "bin";
        }
        std::string nats;
        for (const char* candidate :
             {"/usr/bin/nats-server", "/usr/sbin/nats-server", "/usr/local/bin/nats-server"}) {
            if (std::filesystem::exists(candidate)) nats = candidate;
        }
        if (pgBin.empty() || nats.empty()) return "not installed";

        char pattern[] = "/tmp/vantor-cluster-test-XXXXXX";
        m_root = mkdtemp(pattern);
        std::filesystem::permissions(m_root, std::filesystem::perms::all);
        // initdb refuses to run as root: the cluster belongs to an unprivileged user then.
        std::string asUser;
        if (geteuid() == 0) {
            const passwd* user = getpwnam("postgres");
            if (!user) user = getpwnam("nobody");
            if (!user) return "no unprivileged user to run PostgreSQL";
            std::filesystem::create_directories(m_root / "pg");
            if (chown((m_root / "pg").c_str(), user->pw_uid, user->pw_gid) != 0)
                return "cannot hand the cluster folder over";
            asUser = user->pw_name;
        }
        m_pgCtl = pgBin + "/pg_ctl";
        m_asUser = asUser;
        m_pgPort = FreePort();
        const std::string pg = (m_root / "pg").string();
        if (Run(pgBin + "/initdb -D " + pg + " -A trust -U vantor > " + pg + "-initdb.log 2>&1") !=
            0)
            return "initdb failed";
        const std::string options = "-p " + std::to_string(m_pgPort) + " -k " + pg +
                                    " -c listen_addresses=127.0.0.1" +
                                    (durable ? "" : " -c fsync=off");
        if (Run(m_pgCtl + " -D " + pg + " -o '" + options + "' -l " + pg + "/server.log start -w" +
                " > /dev/null 2>&1") != 0)
            return "PostgreSQL did not start";
        m_pgStarted = true;

        m_natsPort = FreePort();
        m_nats.emplace(
            std::vector<std::string>{nats, "-a", "127.0.0.1", "-p", std::to_string(m_natsPort)},
            m_root / "nats.log");
        for (int i = 0; i < 500 && !PortAnswers(m_natsPort); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!PortAnswers(m_natsPort)) return "nats-server did not start";
        return {};
    }

    ~SharedServers() {
        m_nats.reset();
        if (m_pgStarted)
            Run(m_pgCtl + " -D " + (m_root / "pg").string() +
                " stop -m immediate > /dev/null 2>&1");
        std::error_code ignored;
        if (!m_root.empty()) std::filesystem::remove_all(m_root, ignored);
    }

    std::string StoreUrl() const {
        return "postgresql://vantor@127.0.0.1:" + std::to_string(m_pgPort) + "/postgres";
    }
    std::string BusUrl() const { return "nats://127.0.0.1:" + std::to_string(m_natsPort); }
    const std::filesystem::path& Root() const { return m_root; }

  private:
    int Run(const std::string& command) const {
        if (m_asUser.empty()) return Shell(command);
        std::string quoted = command;
        for (size_t at = quoted.find('"'); at != std::string::npos; at = quoted.find('"', at + 2))
            quoted.replace(at, 1, "\\\"");
        return Shell("su " + m_asUser + " -s /bin/sh -c \"" + quoted + "\"");
    }

    std::filesystem::path m_root;
    std::string m_pgCtl;
    std::string m_asUser;
    int m_pgPort = 0;
    int m_natsPort = 0;
    bool m_pgStarted = false;
    std::optional<ChildProcess> m_nats;
};

}  // namespace Vantor::Emulator::Testing
