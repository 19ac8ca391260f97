// Raw bytes sent to the emulator's HTTP server, started once in this process on a loopback port:
// every input is one connection, closed for writing after it, read until the server ends it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "emulator/Server.h"
#include "fuzz/FuzzSupport.h"

namespace {

int StartedServerPort() {
    static Vantor::Fuzz::InputFile folder("emulator_http");
    static Vantor::Emulator::Server server;
    static const int port = [] {
        Vantor::Emulator::Options options;
        options.dataDir = folder.Folder() / "data";
        options.contentDir = VANTOR_CONTENT_DIR;
        const auto started = server.Start(options);
        if (!started.ok) std::abort();
        return started.port;
    }();
    return port;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int port = StartedServerPort();
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        size_t sent = 0;
        while (sent < size) {
            const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        ::shutdown(fd, SHUT_WR);
        char buffer[4096];
        // An event stream stays open: a second without a byte ends the wait.
        for (pollfd ready{fd, POLLIN, 0}; ::poll(&ready, 1, 1000) == 1;) {
            if (::read(fd, buffer, sizeof buffer) <= 0) break;
        }
    }
    ::close(fd);
    return 0;
}
