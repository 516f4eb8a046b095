#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include <QObject>

#include "station/handoff_service.h"

class QSocketNotifier;

namespace velmora {

// The hand-off service (station/handoff_service.h) on the window's event
// loop: requests are read as they arrive, each under a time limit, so the UI
// thread never blocks on a slow peer; only the start-up check waits, and
// never longer than its limit.
class CHandoffChannel : public QObject {
    Q_OBJECT

public:
    using Config = CHandoffService::Config;
    using StartStatus = CHandoffService::StartStatus;
    using CompanionAnswer = CHandoffService::CompanionAnswer;

    CHandoffChannel(QObject* parent, Config config);
    explicit CHandoffChannel(QObject* parent) : CHandoffChannel(parent, Config()) {}
    ~CHandoffChannel() override;

    StartStatus Start();
    void Stop();
    bool IsListening() const { return m_service.IsListening(); }
    const std::filesystem::path& SocketFolder() const { return m_service.SocketFolder(); }

    // The newest stored file (UTF-8), published on the next request.
    void SetNewestFile(const std::string& path) { m_service.SetNewestFile(path); }
    const std::string& NewestFile() const { return m_service.NewestFile(); }

    // What a request runs (see CHandoffService::Publish).
    std::int32_t Publish() { return m_service.Publish(); }

    // Asks the companion, when one runs, whether the camera is free.
    CompanionAnswer CheckCompanion() const { return m_service.CheckCompanion(); }

signals:
    // After each request served, with the answer sent.
    void requestServed(std::uint32_t message, std::int32_t answer);

private:
    class CConnection;
    void OnIncoming();
    void Finish(CConnection* connection);

    CHandoffService m_service;
    QSocketNotifier* m_notifier = nullptr;  // child of this
    int m_connections = 0;
};

}  // namespace velmora
