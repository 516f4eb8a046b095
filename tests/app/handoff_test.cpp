// The hand-off channel against the stand-in peers (separate programs
// written from the README): the newest path in the shared block and the
// notice to the receiver, the answer without a block, the companion check
// with a willing, a refusing, a hung and no companion, slow requesters, and
// the rules for the socket names.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <future>

#include "app/handoff_channel.h"
#include "handoff_peers.h"
#include "station/handoff_socket.h"

using velmora::CHandoffChannel;
namespace handoff = velmora::handoff;

namespace {

int g_blockCounter = 0;

// A socket bound at the path and then abandoned, as a crashed program
// leaves it (or, with listening, one that still runs).
int BindAt(const QString& path, bool listening) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = path.toUtf8();
    std::memcpy(address.sun_path, bytes.constData(), bytes.size() + 1);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return -1;
    if (listening) ::listen(fd, 4);
    return fd;
}

}  // namespace

class HandoffTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::string m_block;

    CHandoffChannel::Config MakeConfig() const {
        CHandoffChannel::Config config;
        config.socketFolder = m_dir->path().toStdString();
        config.blockName = m_block;
        config.requestLimit = std::chrono::milliseconds(400);
        config.companionLimit = std::chrono::milliseconds(400);
        return config;
    }

    std::unique_ptr<QProcess> StartPeer(const QString& program, QStringList arguments) {
        return velmora::test::StartHandoffPeer(program, std::move(arguments), m_dir->path());
    }

    static void Finish(QProcess& process) { velmora::test::FinishHandoffPeer(process); }

    // A request from another thread (a requester is another process; this
    // thread must keep running the channel's event loop meanwhile).
    std::future<handoff::SendResult> Request(std::uint32_t message) {
        const std::filesystem::path folder = m_dir->path().toStdString();
        return std::async(std::launch::async, [folder, message] {
            return handoff::SendToPeer(folder, handoff::kStationSocket, {message, 0, 0},
                                       std::chrono::seconds(5));
        });
    }

    // Runs the event loop until the answer is in.
    static handoff::SendResult Wait(std::future<handoff::SendResult>& result) {
        QElapsedTimer waited;
        waited.start();
        while (result.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready &&
               waited.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        if (result.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return {};
        return result.get();
    }

private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_block =
            "/velmora-test-" + std::to_string(::getpid()) + "-" + std::to_string(++g_blockCounter);
    }
    void cleanup() {
        ::shm_unlink(m_block.c_str());
        m_dir.reset();
    }

    // The receiver asks, the station writes the path into its block and
    // tells it; the receiver prints what it finds there.
    void PublishesTheNewestPath_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray chinese = "/home/操作员/图片/20240102/IMG00001.jpg";
        QTest::newRow("Chinese path") << chinese << chinese;
        // "图" (3 bytes) would straddle byte 255: the cut falls before it.
        const QByteArray straddling = "/" + QByteArray(253, 'a') + "图片.jpg";
        QTest::newRow("cut before a character") << straddling << straddling.left(254);
        const QByteArray exact = "/" + QByteArray(254, 'b');
        QTest::newRow("exactly 255 bytes") << exact << exact;
        QTest::newRow("long ASCII") << QByteArray(300, 'c') << QByteArray(255, 'c');
        QTest::newRow("before any file") << QByteArray() << QByteArray();
    }
    void PublishesTheNewestPath() {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, expected);
        CHandoffChannel channel(nullptr, MakeConfig());
        QCOMPARE(channel.Start(), CHandoffChannel::StartStatus::kListening);
        channel.SetNewestFile(path.toStdString());
        QSignalSpy served(&channel, &CHandoffChannel::requestServed);
        auto receiver = StartPeer(
            QStringLiteral(VELMORA_HANDOFF_RECEIVER),
            {QStringLiteral("--block"), QString::fromStdString(m_block), QStringLiteral("--count"),
             QStringLiteral("1"), QStringLiteral("--request")});
        QVERIFY(receiver);
        QTRY_VERIFY_WITH_TIMEOUT(receiver->state() == QProcess::NotRunning, 20000);
        QCOMPARE(receiver->exitCode(), 0);
        const QByteArray output = receiver->readAllStandardOutput();
        QCOMPARE(output, "answer: 0\npath: " + expected + "\n");
        QCOMPARE(served.count(), 1);
        QCOMPARE(served.at(0).at(0).value<std::uint32_t>(), handoff::kPublishRequest);
        QCOMPARE(served.at(0).at(1).value<std::int32_t>(), handoff::kPublished);
    }

    // No receiver has made a block: the answer is 2, and an unknown message
    // is answered 0 as a window's default handling would.
    void AnswersWithoutABlock() {
        CHandoffChannel channel(nullptr, MakeConfig());
        QCOMPARE(channel.Start(), CHandoffChannel::StartStatus::kListening);
        channel.SetNewestFile("/x.jpg");
        auto request = Request(handoff::kPublishRequest);
        handoff::SendResult result = Wait(request);
        QCOMPARE(result.status, handoff::PeerStatus::kAnswered);
        QCOMPARE(result.answer, handoff::kNoSharedBlock);
        auto other = Request(0x1234);
        result = Wait(other);
        QCOMPARE(result.answer, 0);
    }

    // A block smaller than the protocol's 256 bytes is not written past its
    // end (the write would fault); it counts as a failed mapping (0).
    void SmallBlockIsNotOverrun() {
        const int block = ::shm_open(m_block.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        QVERIFY(block >= 0);
        QCOMPARE(::ftruncate(block, 16), 0);
        ::close(block);
        CHandoffChannel channel(nullptr, MakeConfig());
        channel.SetNewestFile(std::string(100, 'p'));
        QCOMPARE(channel.Publish(), handoff::kPublished);
    }

    void CompanionCheck_data() {
        QTest::addColumn<QStringList>("companion");  // empty: none runs
        QTest::addColumn<int>("expected");
        QTest::newRow("none") << QStringList{}
                              << int(CHandoffChannel::CompanionAnswer::kNoCompanion);
        QTest::newRow("camera free")
            << QStringList{"--answer", "51"} << int(CHandoffChannel::CompanionAnswer::kCameraFree);
        QTest::newRow("camera in use")
            << QStringList{"--answer", "7"} << int(CHandoffChannel::CompanionAnswer::kCameraBusy);
        QTest::newRow("hung companion")
            << QStringList{"--hang"} << int(CHandoffChannel::CompanionAnswer::kCameraBusy);
    }
    void CompanionCheck() {
        QFETCH(QStringList, companion);
        QFETCH(int, expected);
        std::unique_ptr<QProcess> peer;
        if (!companion.isEmpty()) {
            peer = StartPeer(QStringLiteral(VELMORA_HANDOFF_COMPANION), companion);
            QVERIFY(peer);
        }
        CHandoffChannel channel(nullptr, MakeConfig());
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(int(channel.CheckCompanion()), expected);
        // A hung companion costs the time limit and not much more.
        if (companion.contains(QStringLiteral("--hang"))) {
            QVERIFY(timer.elapsed() >= 400);
            QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
        }
        if (peer) Finish(*peer);
    }

    // A requester that sends part of a message and stalls neither holds up
    // others nor keeps its connection past the limit.
    void StalledRequesterIsDropped() {
        CHandoffChannel channel(nullptr, MakeConfig());
        QCOMPARE(channel.Start(), CHandoffChannel::StartStatus::kListening);
        const int stalled = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = m_dir->path().toStdString() + "/Velmora";
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        QCOMPARE(::connect(stalled, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        QCOMPARE(::send(stalled, "\x00\x05\x00\x00\x00", 5, MSG_NOSIGNAL), ssize_t(5));
        auto request = Request(handoff::kPublishRequest);
        QCOMPARE(Wait(request).answer, handoff::kNoSharedBlock);
        // Closed by the station after its 400 ms: the read sees the end.
        char byte = 0;
        QTRY_VERIFY_WITH_TIMEOUT(::recv(stalled, &byte, 1, MSG_DONTWAIT) == 0, 5000);
        ::close(stalled);
    }

    void SocketNames() {
        const QString socketPath = m_dir->filePath(QStringLiteral("Velmora"));
        // A socket left by a station that died is replaced.
        const int stale = BindAt(socketPath, false);
        QVERIFY(stale >= 0);
        ::close(stale);
        {
            CHandoffChannel channel(nullptr, MakeConfig());
            QCOMPARE(channel.Start(), CHandoffChannel::StartStatus::kListening);
            struct stat info {};
            QCOMPARE(::lstat(socketPath.toUtf8().constData(), &info), 0);
            QCOMPARE(info.st_mode & 0777, 0600u);
            // A second station finds the name taken.
            CHandoffChannel second(nullptr, MakeConfig());
            QCOMPARE(second.Start(), CHandoffChannel::StartStatus::kInUse);
            QVERIFY(channel.IsListening());
        }
        QVERIFY(!QFile::exists(socketPath));  // removed on the way out
        // A live listener (without our lock) is not stolen.
        const int live = BindAt(socketPath, true);
        QVERIFY(live >= 0);
        {
            CHandoffChannel channel(nullptr, MakeConfig());
            QCOMPARE(channel.Start(), CHandoffChannel::StartStatus::kInUse);
        }
        QVERIFY(QFile::exists(socketPath));
        ::close(live);
        QVERIFY(QFile::remove(socketPath));
        // Something that is not a socket is left alone.
        QFile other(socketPath);
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.close();
        {
            CHandoffChannel channel(nullptr, MakeConfig());
            QCOMPARE(channel.Start(), CHandoffChannel::StartStatus::kFailed);
        }
        QVERIFY(QFile::exists(socketPath));
    }

    // The channel never falls back to some shared folder.
    void RefusesUnsafeFolders() {
        CHandoffChannel::Config config = MakeConfig();
        config.socketFolder = m_dir->filePath(QStringLiteral("missing")).toStdString();
        QCOMPARE(CHandoffChannel(nullptr, config).Start(), CHandoffChannel::StartStatus::kNoFolder);
        const QString open = m_dir->filePath(QStringLiteral("open"));
        QVERIFY(QDir().mkdir(open));
        QCOMPARE(::chmod(open.toUtf8().constData(), 0777), 0);
        config.socketFolder = open.toStdString();
        QCOMPARE(CHandoffChannel(nullptr, config).Start(), CHandoffChannel::StartStatus::kNoFolder);
        if (::getuid() == 0) {
            const QString foreign = m_dir->filePath(QStringLiteral("foreign"));
            QVERIFY(QDir().mkdir(foreign));
            QCOMPARE(::chown(foreign.toUtf8().constData(), 65534, 65534), 0);
            config.socketFolder = foreign.toStdString();
            QCOMPARE(CHandoffChannel(nullptr, config).Start(),
                     CHandoffChannel::StartStatus::kNoFolder);
        }
        // And with no folder at all, no companion can be asked.
        config.socketFolder = m_dir->filePath(QStringLiteral("missing")).toStdString();
        QCOMPARE(CHandoffChannel(nullptr, config).CheckCompanion(),
                 CHandoffChannel::CompanionAnswer::kNoCompanion);
    }
};

QTEST_MAIN(HandoffTest)
#include "handoff_test.moc"
