/*
 * Gives both hand-off peers their Unix-domain socket plumbing: finding the socket folder, binding
 * or connecting by folder and name, waiting for connections and bytes with a timeout, and the wire
 * format. A message is 12 bytes, three 32-bit little-endian fields in the order message, wParam,
 * lParam. An answer is one 4-byte little-endian signed value. Callers install the stop handlers,
 * call ListenOn, then loop on AcceptWithin until stopRequested is set, reading each connection
 * with a bounded ReadMessage. Failures come back as -1 or false, and only SocketFolder and
 * ListenOn print why.
 */
#include "peer_socket.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace peer {

volatile int stopRequested = 0;

namespace {

void OnStop(int) { stopRequested = 1; }

bool Address(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    // sun_path must also hold the terminating zero, so with the usual 108-byte field at most 107
    // characters fit.
    if (path.size() >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Bytes go low first, whatever the host's byte order: 1109 (0x455) is written as 55 04 00 00.
void PutLe(unsigned char* out, std::uint32_t value) {
    out[0] = static_cast<unsigned char>(value);
    out[1] = static_cast<unsigned char>(value >> 8);
    out[2] = static_cast<unsigned char>(value >> 16);
    out[3] = static_cast<unsigned char>(value >> 24);
}

std::uint32_t GetLe(const unsigned char* in) {
    return static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 8 |
           static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[3]) << 24;
}

}  // namespace

// sa_flags stays zero, so no SA_RESTART is set. A signal arriving during poll makes it return -1,
// AcceptWithin reports that as a timeout, and the caller's loop then sees stopRequested. SIGPIPE
// is ignored so that writing to a closed peer fails instead of ending the program.
void InstallStopHandlers() {
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = OnStop;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

// An empty XDG_RUNTIME_DIR counts as unset. An empty result tells the caller to give up.
std::string SocketFolder(const std::string& option) {
    if (!option.empty()) return option;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) return runtime;
    std::fprintf(stderr, "XDG_RUNTIME_DIR is not set and no --socket-dir given\n");
    return "";
}

int ConnectTo(const std::string& folder, const std::string& name) {
    sockaddr_un address;
    if (!Address(folder + "/" + name, address)) return -1;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int ListenOn(const std::string& folder, const std::string& name) {
    const std::string path = folder + "/" + name;
    sockaddr_un address;
    if (!Address(path, address)) {
        std::fprintf(stderr, "socket path too long: %s\n", path.c_str());
        return -1;
    }
    struct stat info;
    // lstat does not follow a symlink there. Anything that is not a socket is refused rather than
    // removed.
    if (lstat(path.c_str(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode)) {
            std::fprintf(stderr, "%s exists and is not a socket\n", path.c_str());
            return -1;
        }
        // A successful connect means a live listener. A refused one means a stale file, which must
        // be unlinked or bind would fail with EADDRINUSE.
        const int probe = ConnectTo(folder, name);
        if (probe >= 0) {
            close(probe);
            std::fprintf(stderr, "another program listens on %s\n", path.c_str());
            return -1;
        }
        unlink(path.c_str());  // left behind by a program that died
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // umask is process-wide. It is narrowed only around bind, so the socket file is made
    // owner-only, and restored at once.
    const mode_t old = umask(0077);
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    umask(old);
    if (!bound || listen(fd, 8) != 0) {
        std::fprintf(stderr, "cannot listen on %s: %s\n", path.c_str(), std::strerror(errno));
        close(fd);
        return -1;
    }
    return fd;
}

// A timeout, a poll error or an interrupting signal all give -1. accept4 itself can also return
// -1.
int AcceptWithin(int listener, int timeoutMs) {
    pollfd entry = {listener, POLLIN, 0};
    const int ready = poll(&entry, 1, timeoutMs);
    if (ready <= 0) return -1;
    return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

bool ReadFully(int fd, void* buffer, std::size_t size, int timeoutMs) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        pollfd entry = {fd, POLLIN, 0};
        // The timeout bounds each wait, not the whole read. A peer trickling one byte just inside
        // every timeout keeps the read alive.
        if (poll(&entry, 1, timeoutMs) <= 0) return false;
        const ssize_t got = read(fd, bytes + done, size - done);
        // A read of 0 means the peer hung up before the full size arrived.
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

bool WriteFully(int fd, const void* buffer, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        // This has no timeout: send waits while the peer's buffer is full. MSG_NOSIGNAL turns a
        // closed peer into an error here, too.
        const ssize_t written = send(fd, bytes + done, size - done, MSG_NOSIGNAL);
        if (written <= 0) return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

bool ReadMessage(int fd, Message& message, int timeoutMs) {
    unsigned char bytes[12];
    if (!ReadFully(fd, bytes, sizeof(bytes), timeoutMs)) return false;
    message = {GetLe(bytes), GetLe(bytes + 4), GetLe(bytes + 8)};
    return true;
}

bool SendMessage(int fd, const Message& message) {
    unsigned char bytes[12];
    PutLe(bytes, message.message);
    PutLe(bytes + 4, message.wParam);
    PutLe(bytes + 8, message.lParam);
    return WriteFully(fd, bytes, sizeof(bytes));
}

bool ReadAnswer(int fd, std::int32_t& answer, int timeoutMs) {
    unsigned char bytes[4];
    if (!ReadFully(fd, bytes, sizeof(bytes), timeoutMs)) return false;
    // Bytes FF FF FF FF read back as -1 on two's-complement targets, mirroring SendAnswer's cast.
    answer = static_cast<std::int32_t>(GetLe(bytes));
    return true;
}

bool SendAnswer(int fd, std::int32_t answer) {
    unsigned char bytes[4];
    PutLe(bytes, static_cast<std::uint32_t>(answer));
    return WriteFully(fd, bytes, sizeof(bytes));
}

}  // namespace peer
