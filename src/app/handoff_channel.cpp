#include "app/handoff_channel.h"

#include <QSocketNotifier>
#include <QTimer>

#include "app/shared_block.h"
#include "base/log.h"

namespace velmora {

using namespace handoff;

namespace {

const char* FolderProblem(FolderStatus status) {
    switch (status) {
        case FolderStatus::kUnset:
            return "is not set";
        case FolderStatus::kMissing:
            return "is missing";
        case FolderStatus::kNotOwned:
            return "belongs to another user";
        case FolderStatus::kTooOpen:
            return "is writable by others";
        case FolderStatus::kPathTooLong:
            return "is too long for socket names";
        case FolderStatus::kUsable:
            break;
    }
    return "is usable";
}

}  // namespace

// One request being read: its socket, what arrived so far, and the timer
// that drops a requester too slow to send 12 bytes. Owned by the channel
// through Qt's parent chain; it deletes itself when done.
class CHandoffChannel::CConnection : public QObject {
public:
    CConnection(CHandoffChannel& channel, CUniqueFd fd)
        : QObject(&channel),
          m_channel(channel),
          m_fd(std::move(fd)),
          m_notifier(new QSocketNotifier(m_fd.Get(), QSocketNotifier::Read, this)),
          m_timer(new QTimer(this)) {
        connect(m_notifier, &QSocketNotifier::activated, this, [this] { OnReadable(); });
        m_timer->setSingleShot(true);
        connect(m_timer, &QTimer::timeout, this, [this] {
            LogDiagnostic("hand-off: a requester sent no complete message in time");
            Done();
        });
        m_timer->start(m_channel.m_config.requestLimit);
    }

    void OnReadable() {
        if (!ReadAvailable(m_fd.Get(), m_buffer, kMessageSize, m_received)) return Done();
        if (m_received < kMessageSize) return;
        const Message message = DecodeMessage(m_buffer);
        // An unknown message gets 0, as a window's default handling answers.
        const std::int32_t answer = message.message == kPublishRequest ? m_channel.Publish() : 0;
        const auto bytes = EncodeAnswer(answer);
        // Four bytes into a fresh socket's empty buffer never wait.
        WriteAll(m_fd.Get(), bytes.data(), bytes.size(), Clock::now());
        emit m_channel.requestServed(message.message, answer);
        Done();
    }

private:
    void Done() {
        m_notifier->setEnabled(false);
        m_timer->stop();
        m_fd.Reset();
        m_channel.Finish(this);
    }

    CHandoffChannel& m_channel;
    CUniqueFd m_fd;
    QSocketNotifier* m_notifier;  // child
    QTimer* m_timer;              // child
    std::uint8_t m_buffer[kMessageSize] = {};
    std::size_t m_received = 0;
};

CHandoffChannel::CHandoffChannel(QObject* parent, Config config)
    : QObject(parent),
      m_config(std::move(config)),
      m_folder(m_config.socketFolder.empty() ? RuntimeFolderFromEnvironment()
                                             : m_config.socketFolder) {}

CHandoffChannel::~CHandoffChannel() { Stop(); }

CHandoffChannel::StartStatus CHandoffChannel::Start() {
    Stop();
    const FolderStatus folder = CheckSocketFolder(m_folder);
    if (folder != FolderStatus::kUsable) {
        // Never a fall-back to a shared folder such as /tmp, where another
        // user could take the names.
        LogDiagnostic("hand-off: no channel, the runtime folder \"" + m_folder.string() + "\" " +
                      FolderProblem(folder));
        return StartStatus::kNoFolder;
    }
    switch (m_listener.Listen(m_folder, kStationSocket)) {
        case ListenStatus::kListening:
            break;
        case ListenStatus::kInUse:
            LogDiagnostic("hand-off: no channel, another station listens already");
            return StartStatus::kInUse;
        default:
            LogDiagnostic("hand-off: no channel, cannot listen in " + m_folder.string());
            return StartStatus::kFailed;
    }
    m_notifier = new QSocketNotifier(m_listener.Fd(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &CHandoffChannel::OnIncoming);
    return StartStatus::kListening;
}

void CHandoffChannel::Stop() {
    if (m_notifier) {
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    m_listener.Close();
}

bool CHandoffChannel::IsListening() const { return m_listener.IsListening(); }

void CHandoffChannel::OnIncoming() {
    // Take everything queued; each request is read as its bytes arrive.
    for (CUniqueFd connection = m_listener.Accept(); connection.IsValid();
         connection = m_listener.Accept()) {
        if (m_connections >= m_config.maxConnections) continue;  // closed at once
        ++m_connections;
        new CConnection(*this, std::move(connection));  // owned by this
    }
}

void CHandoffChannel::Finish(CConnection* connection) {
    --m_connections;
    connection->deleteLater();
}

std::int32_t CHandoffChannel::Publish() {
    switch (WritePathToBlock(m_config.blockName, m_newestFile)) {
        case BlockWrite::kNoBlock:
            return kNoSharedBlock;
        case BlockWrite::kUnmappable:
            LogDiagnostic("hand-off: the shared block " + m_config.blockName + " cannot be mapped");
            return kPublished;
        case BlockWrite::kWritten:
            break;
    }
    if (CheckSocketFolder(m_folder) != FolderStatus::kUsable) return kPublished;
    const PeerStatus notice =
        PostToPeer(m_folder, kReceiverSocket, {kPathNotice, 0, 0}, m_config.noticeLimit);
    if (notice == PeerStatus::kTimedOut || notice == PeerStatus::kFailed) {
        LogDiagnostic("hand-off: the receiver did not take the notice");
    }
    return kPublished;
}

CHandoffChannel::CompanionAnswer CHandoffChannel::CheckCompanion() const {
    if (CheckSocketFolder(m_folder) != FolderStatus::kUsable) return CompanionAnswer::kNoCompanion;
    const SendResult result =
        SendToPeer(m_folder, kCompanionSocket, {kCameraCheck, 0, 0}, m_config.companionLimit);
    switch (result.status) {
        case PeerStatus::kNoPeer:
            return CompanionAnswer::kNoCompanion;
        case PeerStatus::kAnswered:
            return result.answer == kCameraFree ? CompanionAnswer::kCameraFree
                                                : CompanionAnswer::kCameraBusy;
        default:
            // A companion is there but said nothing usable in time: it may own
            // the camera, so the station does not take it.
            LogDiagnostic("hand-off: the companion did not answer the camera check");
            return CompanionAnswer::kCameraBusy;
    }
}

}  // namespace velmora
