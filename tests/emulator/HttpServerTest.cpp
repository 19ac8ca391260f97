// The HTTP server when the process has no descriptor left: it keeps answering by shedding the
// connections that wait idle, and retries the accept after a pause instead of at once.
#include "emulator/HttpServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace Vantor::Emulator {
namespace {

int Connect(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends a keep-alive GET and reads until the answer's body ("ok") is in, for at most `wait`.
std::string Ask(int fd, std::chrono::milliseconds wait) {
    const std::string request = "GET /health HTTP/1.1\r\nHost: test\r\n\r\n";
    if (::write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size()))
        return "write failed";
    std::string seen;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (seen.find("\r\n\r\nok") == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
        char buffer[512];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        seen.append(buffer, static_cast<size_t>(n));
    }
    return seen;
}

int HighestOpenDescriptor() {
    int highest = 2;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        highest = std::max(highest, std::stoi(entry.path().filename().string()));
    return highest;
}

// Lowers the soft descriptor limit for the test's lifetime and fills what is left of it.
class DescriptorSqueeze {
  public:
    explicit DescriptorSqueeze(rlim_t headroom) {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        rlimit lowered = m_saved;
        lowered.rlim_cur = static_cast<rlim_t>(HighestOpenDescriptor() + 1) + headroom;
        m_ok = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~DescriptorSqueeze() {
        for (const int fd : m_fillers) ::close(fd);
        ::setrlimit(RLIMIT_NOFILE, &m_saved);
    }
    DescriptorSqueeze(const DescriptorSqueeze&) = delete;
    DescriptorSqueeze& operator=(const DescriptorSqueeze&) = delete;

    bool ok() const { return m_ok; }
    // Takes every free descriptor; true when the process is then out of them.
    bool FillAll() {
        while (true) {
            const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0) return errno == EMFILE;
            m_fillers.push_back(fd);
        }
    }
    void Release(size_t count) {
        for (size_t i = 0; i < count && !m_fillers.empty(); ++i) {
            ::close(m_fillers.back());
            m_fillers.pop_back();
        }
    }

  private:
    rlimit m_saved{};
    bool m_ok = false;
    std::vector<int> m_fillers;
};

TEST(HttpServerDescriptors, OutOfDescriptorsIdleConnectionsMakeRoomAndHealthIsAnswered) {
    Router router;
    router.Get("/health", [](const HttpRequest&, HttpResponse& response) {
        response.SetContent("ok", "text/plain");
    });
    HttpLimits limits;
    // Idle connections would otherwise go only after a minute: the test would see no answer.
    limits.idleTimeout = std::chrono::minutes(1);
    limits.transferTimeout = std::chrono::minutes(1);
    HttpServer server(router, limits);
    ASSERT_EQ(server.Start(0), "");

    DescriptorSqueeze squeeze(48);
    ASSERT_TRUE(squeeze.ok());
    std::vector<int> idle;
    for (int i = 0; i < 12; ++i) {
        const int fd = Connect(server.Port());
        ASSERT_GE(fd, 0);
        idle.push_back(fd);
        ASSERT_NE(Ask(fd, std::chrono::seconds(10)).find("\r\n\r\nok"), std::string::npos);
    }
    ASSERT_TRUE(squeeze.FillAll());
    squeeze.Release(1);  // room for the client's socket only: the server cannot accept it
    const int client = Connect(server.Port());
    ASSERT_GE(client, 0);
    const auto answer = Ask(client, std::chrono::seconds(10));
    EXPECT_NE(answer.find("HTTP/1.1 200"), std::string::npos) << answer;

    // Some idle connections were closed by the server; the rest still work.
    size_t closed = 0;
    for (const int fd : idle) {
        pollfd ready{fd, POLLIN, 0};
        char byte;
        if (::poll(&ready, 1, 0) == 1 && ::recv(fd, &byte, 1, MSG_PEEK) == 0) ++closed;
    }
    EXPECT_GE(closed, 1u);
    EXPECT_LT(closed, idle.size());
    ::close(client);
    for (const int fd : idle) ::close(fd);
    server.Stop();
}

}  // namespace
}  // namespace Vantor::Emulator
