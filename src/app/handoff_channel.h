#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include <QObject>

#include "app/handoff_socket.h"

class QSocketNotifier;

namespace velmora {

// The station's end of the hand-off to cooperating programs: it listens on
// its own socket for requests to publish the newest file's path, writes the
// path into the receiver's shared block and notifies the receiver; at start
// it asks a companion program whether the camera is free. Everything runs
// on the owner's (UI) thread without blocking it: requests are read as they
// arrive, each under a time limit; only the start-up check waits, and never
// longer than its limit.
class CHandoffChannel : public QObject {
    Q_OBJECT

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

    CHandoffChannel(QObject* parent, Config config);
    explicit CHandoffChannel(QObject* parent) : CHandoffChannel(parent, Config()) {}
    ~CHandoffChannel() override;

    StartStatus Start();
    void Stop();
    bool IsListening() const;
    const std::filesystem::path& SocketFolder() const { return m_folder; }

    // The newest stored file (UTF-8), published on the next request.
    void SetNewestFile(const std::string& path) { m_newestFile = path; }
    const std::string& NewestFile() const { return m_newestFile; }

    // What a request runs: the path into the shared block and the notice
    // to the receiver. 0 when written (or when the block could not be
    // mapped), 2 when there is no block.
    std::int32_t Publish();

    // Asks the companion, when one runs, whether the camera is free.
    CompanionAnswer CheckCompanion() const;

signals:
    // After each request served, with the answer sent.
    void requestServed(std::uint32_t message, std::int32_t answer);

private:
    class CConnection;
    void OnIncoming();
    void Finish(CConnection* connection);

    Config m_config;
    std::filesystem::path m_folder;
    handoff::CSocketListener m_listener;
    QSocketNotifier* m_notifier = nullptr;  // child of this
    std::string m_newestFile;
    int m_connections = 0;
};

}  // namespace velmora
