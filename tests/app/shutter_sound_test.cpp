// The shutter sound: the WAV reader over the file the build synthesises and
// over files that are no such sound, and playback that reaches ALSA's
// default device, here a file plugin the test reads back (this machine has
// no sound card).
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "app/app_test_support.h"
#include "station/shutter_sound.h"

using velmora::CShutterSound;

// Each slot here runs after initTestCase has pointed HOME at m_home, so every ReadWav and Play
// call sees the .asoundrc written there and any playback lands in played.raw instead of on a sound
// card.
class ShutterSoundTest : public QObject {
    Q_OBJECT

private:
    // Temporary home folder holding .asoundrc, played.raw and the files of the refused cases; it
    // is removed with the test object.
    QTemporaryDir m_home;

    QString SoundFile() const {
        // The folder comes from the VELMORA_DATA_FOLDER macro fixed at build time, where the
        // synthesised sound is placed.
        return QStringLiteral(VELMORA_DATA_FOLDER) + QStringLiteral("/sounds/paizhao.wav");
    }
    // The ALSA file plugin writes raw samples with no header, so the byte size of this file is
    // exactly two bytes per 16-bit sample played.
    QString Played() const { return m_home.filePath(QStringLiteral("played.raw")); }

    // Polls done every 10 ms while letting events run, and returns false after kPatienceMs so the
    // caller's QVERIFY fails instead of hanging.
    static bool WaitFor(const std::function<bool()>& done) {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > velmora::test::kPatienceMs) return false;
            QTest::qWait(10);
        }
        return true;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_home.isValid());
        // ALSA's default device for this process: whatever is played lands
        // in played.raw. ALSA reads ~/.asoundrc through $HOME.
        QFile rc(m_home.filePath(QStringLiteral(".asoundrc")));
        QVERIFY(rc.open(QIODevice::WriteOnly));
        rc.write(QStringLiteral("pcm.!default {\n  type file\n  slave.pcm \"null\"\n"
                                "  file \"%1\"\n  format \"raw\"\n}\n")
                     .arg(Played())
                     .toUtf8());
        rc.close();
        // Set only after .asoundrc is complete, and before any slot that opens the default device.
        qputenv("HOME", m_home.path().toUtf8());
    }

    void ReadsTheBuiltSoundAndRefusesOthers() {
        const CShutterSound::Pcm built = CShutterSound::ReadWav(SoundFile().toStdString());
        QCOMPARE(built.channels, 1);
        QCOMPARE(built.rate, 22050);
        // 22050 * 16 / 100 = 3528 samples, that is 0.16 s of mono sound.
        QCOMPARE(built.samples.size(), size_t(22050 * 16 / 100));
        // Not silence.
        QVERIFY(*std::max_element(built.samples.begin(), built.samples.end()) > 3000);

        QFile source(SoundFile());
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QByteArray bytes = source.readAll();
        struct Case {
            const char* name;
            QByteArray content;
        };
        QByteArray eightBit = bytes;
        eightBit[34] = 8;  // bits per sample
        const Case cases[] = {
            {"cut inside its data", bytes.left(bytes.size() / 2)},
            {"no RIFF header", QByteArray("JFIF") + bytes.mid(4)},
            {"8-bit samples", eightBit},
            {"empty", QByteArray()},
        };
        // Each case goes to its own file named after it, and ReadWav must hand back no samples for
        // every one.
        for (const Case& c : cases) {
            const QString path = m_home.filePath(QString::fromLatin1(c.name) + ".wav");
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(c.content);
            file.close();
            QVERIFY2(CShutterSound::ReadWav(path.toStdString()).samples.empty(), c.name);
        }
        // A file that does not exist is refused in the same way, with empty samples.
        QVERIFY(
            CShutterSound::ReadWav(m_home.filePath("missing.wav").toStdString()).samples.empty());
    }

    void PlaysOnTheDefaultDevice() {
        QFile::remove(Played());
        const CShutterSound::Pcm pcm = CShutterSound::ReadWav(SoundFile().toStdString());
        CShutterSound sound(SoundFile().toStdString());
        sound.Play();
        QVERIFY(WaitFor([&] { return sound.PlaysCompleted() == 1; }));
        QFile played(Played());
        QVERIFY(played.open(QIODevice::ReadOnly));
        const QByteArray samples = played.readAll();
        // 3528 samples make 7056 bytes; the comparison below reads those bytes back as int16
        // values in the machine's byte order.
        QCOMPARE(samples.size(), qsizetype(pcm.samples.size() * 2));
        QVERIFY(std::equal(pcm.samples.begin(), pcm.samples.end(),
                           reinterpret_cast<const int16_t*>(samples.constData())));

        // Presses faster than the sound: never more plays than presses,
        // and the last press is heard.
        for (int press = 0; press < 5; ++press) sound.Play();
        // One press from the first play plus the five just made.
        QCOMPARE(sound.PlaysRequested(), 6);
        QVERIFY(WaitFor([&] { return sound.PlaysCompleted() >= 2; }));
        // Leaves time for any queued play to finish before the upper bound is checked.
        QTest::qWait(300);
        QVERIFY(sound.PlaysCompleted() <= 6);
    }

    void MissingFilePlaysNothing() {
        CShutterSound sound(m_home.filePath(QStringLiteral("missing.wav")).toStdString());
        sound.Play();
        // The request is counted even for a missing file; the 200 ms wait then gives any playback
        // the chance to complete, and none must.
        QVERIFY(WaitFor([&] { return sound.PlaysRequested() == 1; }));
        QTest::qWait(200);
        QCOMPARE(sound.PlaysCompleted(), 0);
    }
};

QTEST_MAIN(ShutterSoundTest)
#include "shutter_sound_test.moc"
