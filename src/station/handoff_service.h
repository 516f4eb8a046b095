#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/unique_fd.h"
#include "station/handoff_socket.h"

namespace velmora {

// The station's side of the hand-off, without an event loop: the listening
// socket, what a publish request does, and the start-up question to the
// companion. A view drives it from its own loop: it watches ListenFd(),
// calls Accept() when it is readable and Answer() once a request's 12 bytes
// are in (the Qt window does this in app/handoff_channel.cpp).
class CHandoffService {
public:
    struct Config {
        // Where the sockets live; "" means $XDG_RUNTIME_DIR.
        std::filesystem::path socketFolder;
        std::string blockName = handoff::kSharedBlockName;
        // A requester must send its 12 bytes within this time.
        std::chrono::milliseconds requestLimit{1000};
        // Posting the notice to the receiver may take this long.
        std::chrono::milliseconds noticeLimit{250};
        // The companion must answer the camera check within this time.
        std::chrono::milliseconds companionLimit{1500};
        // Requests served at once; further connections are closed at once.
        int maxConnections = 8;
    };

    enum class StartStatus {
        kListening,
        kNoFolder,  // $XDG_RUNTIME_DIR unset, missing, not ours or open to others
        kInUse,     // another station listens already
        kFailed,
    };

    enum class CompanionAnswer {
        kNoCompanion,  // nobody listens on the companion's name: start
        kCameraFree,   // the companion answered 51: start
        kCameraBusy,   // any other answer, no answer in time, or a hang-up
    };

    explicit CHandoffService(Config config);

    const Config& Settings() const { return m_config; }
    StartStatus Start();
    void Stop();
    bool IsListening() const { return m_listener.IsListening(); }
    int ListenFd() const { return m_listener.Fd(); }
    const std::filesystem::path& SocketFolder() const { return m_folder; }
    // A waiting connection of this user, or an invalid descriptor.
    CUniqueFd Accept() { return m_listener.Accept(); }

    // The newest stored file (UTF-8), published on the next request.
    void SetNewestFile(const std::string& path) { m_newestFile = path; }
    const std::string& NewestFile() const { return m_newestFile; }

    // The answer to one complete request: a publish request publishes, any
    // other message is answered 0 as a window's default handling would.
    std::int32_t Answer(const handoff::Message& message);

    // The path into the shared block and the notice to the receiver. 0 when
    // written (or when the block could not be mapped), 2 when there is no
    // block of ours.
    std::int32_t Publish();

    // Asks the companion, when one runs, whether the camera is free.
    CompanionAnswer CheckCompanion() const;

private:
    Config m_config;
    std::filesystem::path m_folder;
    handoff::CSocketListener m_listener;
    std::string m_newestFile;
};

}  // namespace velmora
