/*
 * Provides the Unix-domain socket transport for the hand-off: outgoing connections with deadlines,
 * exact-length reads and writes, and a listener guarded by a lock file. Every socket is
 * non-blocking, so each operation loops: it retries on EINTR and polls on EAGAIN until a deadline
 * computed once per call. SendToPeer and PostToPeer share that one deadline across connect, write
 * and read. The listener takes an exclusive flock on "<name>.lock" before touching the socket
 * name, removes an existing socket only when nothing answers on it, and remembers the inode it
 * bound so that Close deletes only its own file. Both directions reject peers of another user
 * through SO_PEERCRED.
 */
#include "station/handoff_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>

namespace velmora::handoff {

namespace fs = std::filesystem;

namespace {

// sun_path must hold the path plus its terminating zero, so a path of sizeof(sun_path) bytes or
// more is refused rather than cut short. On Linux sun_path has 108 bytes, so the longest accepted
// path is 107.
std::optional<sockaddr_un> SocketAddress(const fs::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    if (text.size() >= sizeof(address.sun_path)) return std::nullopt;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

CUniqueFd NewSocket() {
    // Non-blocking from creation, so every caller handles EAGAIN itself. Close-on-exec keeps the
    // descriptor out of started programs.
    return CUniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
}

// Rounded up, so that a wait never ends before its deadline.
int RemainingMs(Clock::time_point deadline) {
    // For example, 0.3 ms left rounds up to 1 ms, so poll still waits. The cap of 60000 ms keeps
    // the value inside an int and limits one poll to a minute.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60000));
}

// poll also reports error and hang-up conditions without being asked, so true can mean the next
// send or recv will fail. Each EINTR polls again with the remaining time recomputed; a timeout or
// any other poll error gives false.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
    while (true) {
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, RemainingMs(deadline));
        if (ready > 0) return true;
        if (ready == 0) return false;
        if (errno != EINTR) return false;
    }
}

enum class ConnectStatus { kConnected, kNoPeer, kTimedOut, kFailed };

// A connection to the socket at `path`, trying again while the listener's
// queue is full, until the deadline.
ConnectStatus ConnectTo(const fs::path& path, Clock::time_point deadline, CUniqueFd& connection) {
    const std::optional<sockaddr_un> address = SocketAddress(path);
    if (!address) return ConnectStatus::kFailed;
    struct stat info {};
    // lstat does not follow links. A missing name, or a file that is not a socket (a symbolic link
    // included), counts as no peer rather than a failure.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) return ConnectStatus::kNoPeer;
    connection = NewSocket();
    if (!connection.IsValid()) return ConnectStatus::kFailed;
    while (true) {
        if (::connect(connection.Get(), reinterpret_cast<const sockaddr*>(&*address),
                      sizeof(*address)) == 0)
            break;
        if (errno == EINTR) continue;
        // A vanished name or a refused connection means nobody listens. Listen relies on exactly
        // this status to recognise a leftover socket file.
        if (errno == ENOENT || errno == ECONNREFUSED) return ConnectStatus::kNoPeer;
        // On a non-blocking Unix stream socket, EAGAIN from connect means the listener's queue is
        // full. The loop retries every 5 ms until the deadline.
        if (errno != EAGAIN) return ConnectStatus::kFailed;
        // A full queue: a busy or hung listener.
        if (Clock::now() >= deadline) return ConnectStatus::kTimedOut;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Only a process of this user may act as a peer.
    return PeerIsSameUser(connection.Get()) ? ConnectStatus::kConnected : ConnectStatus::kFailed;
}

// Callers pass only statuses other than kConnected. Anything that is not kNoPeer or kTimedOut
// becomes kFailed.
PeerStatus ToPeerStatus(ConnectStatus status) {
    switch (status) {
        case ConnectStatus::kNoPeer:
            return PeerStatus::kNoPeer;
        case ConnectStatus::kTimedOut:
            return PeerStatus::kTimedOut;
        default:
            return PeerStatus::kFailed;
    }
}

}  // namespace

fs::path RuntimeFolderFromEnvironment() {
    // An unset variable and an empty one both give an empty path, which CheckSocketFolder reports
    // as kUnset.
    const char* folder = std::getenv("XDG_RUNTIME_DIR");
    return folder && *folder ? fs::path(folder) : fs::path();
}

FolderStatus CheckSocketFolder(const fs::path& folder) {
    if (folder.empty()) return FolderStatus::kUnset;
    struct stat info {};
    // lstat: a symbolic link in place of the folder is refused, not followed.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return FolderStatus::kMissing;
    // The folder must belong to this process's real user id.
    if (info.st_uid != ::getuid()) return FolderStatus::kNotOwned;
    // Group or world write bits refuse the folder: mode 0700 passes, while 0770 or 1777 fails,
    // because others could create or replace names there.
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return FolderStatus::kTooOpen;
    // The longest of the three names must fit a socket address.
    if (!SocketAddress(folder / kCompanionSocket)) return FolderStatus::kPathTooLong;
    return FolderStatus::kUsable;
}

bool PeerIsSameUser(int fd) {
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    // A failure to read the peer's credentials counts as another user, so the connection is
    // refused.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
    return credentials.uid == ::getuid();
}

bool WriteAll(int fd, const std::uint8_t* bytes, std::size_t size, Clock::time_point deadline) {
    std::size_t done = 0;
    while (done < size) {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE. A
        // partial write advances done, and the loop sends the rest.
        const ssize_t written = ::send(fd, bytes + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (written > 0) {
            done += static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitFor(fd, POLLOUT, deadline)) return false;
            continue;
        }
        // A send returning 0, or any error other than EINTR and EAGAIN, ends with false.
        return false;
    }
    return true;
}

// done is in and out, so progress survives across calls; for example, a 12-byte request arriving
// as 5 and then 7 bytes. True also when the socket ran dry before size was reached; false on end
// of stream or an error.
bool ReadAvailable(int fd, std::uint8_t* buffer, std::size_t size, std::size_t& done) {
    while (done < size) {
        const ssize_t got = ::recv(fd, buffer + done, size - done, MSG_DONTWAIT);
        if (got > 0) {
            done += static_cast<std::size_t>(got);
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        return false;  // closed (0) or failed
    }
    return true;
}

// timedOut, when given, tells a missed deadline apart from a hang-up or error.
bool ReadExactly(int fd, std::uint8_t* bytes, std::size_t size, Clock::time_point deadline,
                 bool* timedOut) {
    if (timedOut) *timedOut = false;
    std::size_t done = 0;
    while (done < size) {
        // Reads first and waits only while still short, so bytes already queued are taken without
        // a poll.
        if (!ReadAvailable(fd, bytes, size, done)) return false;
        if (done == size) break;
        if (!WaitFor(fd, POLLIN, deadline)) {
            if (timedOut) *timedOut = true;
            return false;
        }
    }
    return true;
}

SendResult SendToPeer(const fs::path& folder, const std::string& name, const Message& message,
                      std::chrono::milliseconds limit) {
    // One deadline covers connect, write and answer together. For example, the companion check has
    // 1500 ms in all, not 1500 ms per step.
    const Clock::time_point deadline = Clock::now() + limit;
    CUniqueFd connection;
    const ConnectStatus connected = ConnectTo(folder / name, deadline, connection);
    if (connected != ConnectStatus::kConnected) return {ToPeerStatus(connected), 0};
    const auto bytes = EncodeMessage(message);
    // Any write failure is reported as kTimedOut, whatever its cause.
    if (!WriteAll(connection.Get(), bytes.data(), bytes.size(), deadline))
        return {PeerStatus::kTimedOut, 0};
    std::uint8_t answer[kAnswerSize];
    bool timedOut = false;
    if (!ReadExactly(connection.Get(), answer, sizeof(answer), deadline, &timedOut)) {
        return {timedOut ? PeerStatus::kTimedOut : PeerStatus::kFailed, 0};
    }
    return {PeerStatus::kAnswered, DecodeAnswer(answer)};
}

// A posted message gets no answer. kAnswered here only means all 12 bytes were handed to the
// socket.
PeerStatus PostToPeer(const fs::path& folder, const std::string& name, const Message& message,
                      std::chrono::milliseconds limit) {
    const Clock::time_point deadline = Clock::now() + limit;
    CUniqueFd connection;
    const ConnectStatus connected = ConnectTo(folder / name, deadline, connection);
    if (connected != ConnectStatus::kConnected) return ToPeerStatus(connected);
    const auto bytes = EncodeMessage(message);
    return WriteAll(connection.Get(), bytes.data(), bytes.size(), deadline) ? PeerStatus::kAnswered
                                                                            : PeerStatus::kTimedOut;
}

CSocketListener::~CSocketListener() { Close(); }

// The source's inode is zeroed along with the move, so it no longer records the socket file as its
// own.
CSocketListener::CSocketListener(CSocketListener&& other) noexcept
    : m_socket(std::move(other.m_socket)),
      m_lock(std::move(other.m_lock)),
      m_path(std::move(other.m_path)),
      m_inode(std::exchange(other.m_inode, 0)) {}

CSocketListener& CSocketListener::operator=(CSocketListener&& other) noexcept {
    if (this != &other) {
        // This listener's own socket file and lock are released before it takes over the other's.
        Close();
        m_socket = std::move(other.m_socket);
        m_lock = std::move(other.m_lock);
        m_path = std::move(other.m_path);
        m_inode = std::exchange(other.m_inode, 0);
    }
    return *this;
}

ListenStatus CSocketListener::Listen(const fs::path& folder, const std::string& name) {
    Close();
    const fs::path path = folder / name;
    const std::optional<sockaddr_un> address = SocketAddress(path);
    if (!address) return ListenStatus::kFailed;

    // The lock decides who may touch the name; whoever holds it keeps it
    // until exit, and the kernel drops it when a process dies.
    const fs::path lockPath = folder / (name + ".lock");
    // O_NOFOLLOW makes a symbolic link at the lock name fail instead of being followed. The lock
    // descriptor is kept in m_lock for as long as the listener lives.
    CUniqueFd lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock.IsValid()) return ListenStatus::kFailed;
    // LOCK_NB makes a lock held by another process fail at once with EWOULDBLOCK, reported as
    // kInUse.
    if (::flock(lock.Get(), LOCK_EX | LOCK_NB) != 0) {
        return errno == EWOULDBLOCK ? ListenStatus::kInUse : ListenStatus::kFailed;
    }

    struct stat info {};
    // The lock is now ours, yet a socket file may still hold the name: either left over, or bound
    // by a process that does not take the lock.
    if (::lstat(path.c_str(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode)) return ListenStatus::kNotSocket;
        // A socket whose owner still answers belongs to a live process that
        // predates the lock; one that refuses connections is left over.
        CUniqueFd probe;
        const ConnectStatus status =
            ConnectTo(path, Clock::now() + std::chrono::milliseconds(200), probe);
        // Connected, timed out after 200 ms, or failed all mean someone may own the name. Only
        // kNoPeer lets the file be unlinked; ENOENT is tolerated because it may vanish meanwhile.
        if (status != ConnectStatus::kNoPeer) return ListenStatus::kInUse;
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) return ListenStatus::kFailed;
    }

    CUniqueFd listener = NewSocket();
    if (!listener.IsValid()) return ListenStatus::kFailed;
    if (::bind(listener.Get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) !=
        0) {
        // EADDRINUSE means another process bound the name between the check above and this bind.
        return errno == EADDRINUSE ? ListenStatus::kInUse : ListenStatus::kFailed;
    }
    // The folder already keeps others out; the file says so as well.
    if (::chmod(path.c_str(), 0600) != 0 || ::lstat(path.c_str(), &info) != 0 ||
        ::listen(listener.Get(), 8) != 0) {
        ::unlink(path.c_str());
        return ListenStatus::kFailed;
    }
    // Members are set only once every step has succeeded. Because Listen began with Close, a
    // failed Listen leaves the listener closed.
    m_socket = std::move(listener);
    m_lock = std::move(lock);
    m_path = path;
    m_inode = static_cast<unsigned long>(info.st_ino);
    return ListenStatus::kListening;
}

CUniqueFd CSocketListener::Accept() {
    if (!m_socket.IsValid()) return {};
    while (true) {
        // accept4 makes each connection non-blocking and close-on-exec. EAGAIN, meaning no
        // connection is waiting, or any other error returns an invalid descriptor.
        CUniqueFd connection(
            ::accept4(m_socket.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!connection.IsValid()) {
            if (errno == EINTR) continue;
            return {};
        }
        // A connection from another user's process is dropped, and the loop takes the next one in
        // the queue.
        if (PeerIsSameUser(connection.Get())) return connection;
        // Another user's process: dropped, and the next one looked at.
    }
}

void CSocketListener::Close() {
    if (m_socket.IsValid()) {
        // Remove the file only while it is still the one we made.
        struct stat info {};
        // If the file at m_path has been replaced by another process's socket, its inode differs
        // and that file is left in place.
        if (::lstat(m_path.c_str(), &info) == 0 &&
            static_cast<unsigned long>(info.st_ino) == m_inode) {
            ::unlink(m_path.c_str());
        }
    }
    // The lock is released only after the file is removed, so another station cannot take the name
    // while ours is still there.
    m_socket.Reset();
    m_lock.Reset();
    m_path.clear();
    m_inode = 0;
}

}  // namespace velmora::handoff
