#pragma once

// The socket side of the hand-off channel, without Qt: the checks of the
// folder the sockets live in, one request to a peer under a time limit, a
// listening socket that never steals a live peer's name, and bounded reads
// and writes. Peers are untrusted: every wait has a deadline, every read a
// fixed size, and only processes of the same user are talked to.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/unique_fd.h"
#include "station/handoff_protocol.h"

namespace velmora::handoff {

using Clock = std::chrono::steady_clock;

enum class FolderStatus {
    kUsable,
    kUnset,       // no folder given ($XDG_RUNTIME_DIR unset)
    kMissing,     // not there, or not a folder
    kNotOwned,    // another user's folder
    kTooOpen,     // others may write to it (and so swap our sockets)
    kPathTooLong  // a socket path there would not fit a socket address
};

// $XDG_RUNTIME_DIR, or "" when it is not set.
std::filesystem::path RuntimeFolderFromEnvironment();
// Whether sockets may live in the folder; never falls back elsewhere.
FolderStatus CheckSocketFolder(const std::filesystem::path& folder);

enum class PeerStatus {
    kAnswered,  // sent (and, for a sent message, answered)
    kNoPeer,    // nobody listens under that name
    kTimedOut,  // the peer did not take or answer the message in time
    kFailed,    // the peer hung up without an answer, or another failure
};

struct SendResult {
    PeerStatus status = PeerStatus::kFailed;
    std::int32_t answer = 0;
};

// Sends a message to the peer listening on `name` in `folder` and waits for
// its answer, all within `limit`.
SendResult SendToPeer(const std::filesystem::path& folder, const std::string& name,
                      const Message& message, std::chrono::milliseconds limit);
// Posts a message (no answer awaited) within `limit`.
PeerStatus PostToPeer(const std::filesystem::path& folder, const std::string& name,
                      const Message& message, std::chrono::milliseconds limit);

enum class ListenStatus {
    kListening,
    kInUse,      // a live process already listens on the name
    kNotSocket,  // something that is not a socket has the name: left alone
    kFailed,
};

// A listening socket on `folder`/`name`, non-blocking. The name is guarded
// by a lock file beside it for as long as the listener lives, so two
// processes never race for it; a socket left behind by a dead process is
// replaced, a live one never. The socket file is readable and writable by
// the user only and removed again when the listener goes away (if it is
// still ours).
class CSocketListener {
public:
    CSocketListener() = default;
    ~CSocketListener();
    CSocketListener(CSocketListener&&) noexcept;
    CSocketListener& operator=(CSocketListener&&) noexcept;
    CSocketListener(const CSocketListener&) = delete;
    CSocketListener& operator=(const CSocketListener&) = delete;

    ListenStatus Listen(const std::filesystem::path& folder, const std::string& name);
    int Fd() const { return m_socket.Get(); }
    bool IsListening() const { return m_socket.IsValid(); }
    const std::filesystem::path& Path() const { return m_path; }
    // A new connection of the same user, non-blocking; invalid when there is
    // none waiting or it came from another user.
    CUniqueFd Accept();
    void Close();

private:
    CUniqueFd m_socket;
    CUniqueFd m_lock;
    std::filesystem::path m_path;
    unsigned long m_inode = 0;  // of the socket file we made
};

// Reads up to `size` bytes more into `buffer` + `done` without blocking.
// Returns false when the peer closed or failed; `done` grows by what came.
bool ReadAvailable(int fd, std::uint8_t* buffer, std::size_t size, std::size_t& done);
// Writes all bytes before the deadline.
bool WriteAll(int fd, const std::uint8_t* bytes, std::size_t size, Clock::time_point deadline);
// Reads exactly `size` bytes before the deadline; false on timeout or hang-up.
bool ReadExactly(int fd, std::uint8_t* bytes, std::size_t size, Clock::time_point deadline,
                 bool* timedOut = nullptr);
// True when the process at the other end runs as this user.
bool PeerIsSameUser(int fd);

}  // namespace velmora::handoff
