#include "app/handoff_channel.h"

#include <QSocketNotifier>
#include <QTimer>

#include "base/log.h"
#include "station/shared_block.h"

namespace velmora {

using namespace handoff;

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
        m_timer->start(m_channel.m_service.Settings().requestLimit);
    }

    void OnReadable() {
        if (!ReadAvailable(m_fd.Get(), m_buffer, kMessageSize, m_received)) return Done();
        if (m_received < kMessageSize) return;
        const Message message = DecodeMessage(m_buffer);
        const std::int32_t answer = m_channel.m_service.Answer(message);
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
    : QObject(parent), m_service(std::move(config)) {}

CHandoffChannel::~CHandoffChannel() { Stop(); }

CHandoffChannel::StartStatus CHandoffChannel::Start() {
    Stop();
    const StartStatus status = m_service.Start();
    if (status != StartStatus::kListening) return status;
    m_notifier = new QSocketNotifier(m_service.ListenFd(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &CHandoffChannel::OnIncoming);
    return status;
}

void CHandoffChannel::Stop() {
    if (m_notifier) {
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    m_service.Stop();
}

void CHandoffChannel::OnIncoming() {
    // Take everything queued; each request is read as its bytes arrive.
    for (CUniqueFd connection = m_service.Accept(); connection.IsValid();
         connection = m_service.Accept()) {
        if (m_connections >= m_service.Settings().maxConnections) continue;  // closed at once
        ++m_connections;
        new CConnection(*this, std::move(connection));  // owned by this
    }
}

void CHandoffChannel::Finish(CConnection* connection) {
    --m_connections;
    connection->deleteLater();
}

}  // namespace velmora
