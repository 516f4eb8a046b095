/*
 * Plays a shutter WAV through ALSA on a worker thread. Play counts the request, sets a pending
 * flag under the mutex, starts the thread on first use and wakes it. Run loads the WAV once, then
 * waits for the flag, clears it and plays, so presses made during a play merge into one more play.
 * PlayOnce opens the default device for each play and drains it, or drops the sound when a stop is
 * requested. The destructor requests a stop and joins, which ends both the wait and any write
 * loop.
 */
#include "station/shutter_sound.h"

#include <alsa/asoundlib.h>

#include <cstring>
#include <fstream>
#include <memory>

#include "base/byte_order.h"
#include "base/log.h"

namespace velmora {

namespace {

// ALSA prints to standard error on its own when no card is there; a station
// without speakers is normal, so its complaints are not passed on.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// A device handle closed on every path.
struct PcmCloser {
    void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};
using PcmHandle = std::unique_ptr<snd_pcm_t, PcmCloser>;

}  // namespace

CShutterSound::CShutterSound(std::filesystem::path wavFile) : m_file(std::move(wavFile)) {}

// The stop request makes the wait in Run return and ends PlayOnce's write loop, so the join does
// not wait for the sound to finish.
CShutterSound::~CShutterSound() {
    if (m_thread.joinable()) {
        m_thread.request_stop();
        m_wake.notify_all();
        m_thread.join();
    }
}

// With no file name no thread is ever started and nothing is counted.
void CShutterSound::Play() {
    if (m_file.empty()) return;
    {
        std::lock_guard lock(m_mutex);
        m_pending = true;
        // Every press is counted here even though presses merge into one pending play, so
        // requested can exceed completed.
        ++m_requested;
    }
    // The player starts with the first capture, not with the window.
    if (!m_thread.joinable()) {
        // The thread captures this, so it must be joined before the members go away, which the
        // destructor does.
        m_thread = std::jthread([this](std::stop_token stop) { Run(stop); });
    }
    m_wake.notify_one();
}

int CShutterSound::PlaysRequested() const {
    std::lock_guard lock(m_mutex);
    return m_requested;
}

int CShutterSound::PlaysCompleted() const {
    std::lock_guard lock(m_mutex);
    return m_completed;
}

void CShutterSound::Run(std::stop_token stop) {
    const Pcm pcm = ReadWav(m_file);
    if (pcm.samples.empty()) LogDiagnostic("no shutter sound in " + m_file.string());
    snd_lib_error_set_handler(QuietAlsa);
    while (true) {
        {
            std::unique_lock lock(m_mutex);
            // The wait returns false only when a stop was requested while no play is pending, and
            // that ends the thread.
            if (!m_wake.wait(lock, stop, [this] { return m_pending; })) return;
            m_pending = false;
        }
        // Without samples each request is still taken off, so the loop sleeps again and nothing
        // counts as completed.
        if (pcm.samples.empty()) continue;
        if (PlayOnce(pcm, stop)) {
            std::lock_guard lock(m_mutex);
            ++m_completed;
        }
    }
}

bool CShutterSound::PlayOnce(const Pcm& pcm, std::stop_token& stop) {
    snd_pcm_t* raw = nullptr;
    // Opening the device for each play frees it between clicks; a machine without a card fails
    // here quietly.
    if (snd_pcm_open(&raw, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0) return false;
    PcmHandle device(raw);
    // Let ALSA convert rate and channels where the device wants others;
    // 100 ms of buffer is plenty for a sound this short.
    if (snd_pcm_set_params(raw, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED,
                           static_cast<unsigned>(pcm.channels), static_cast<unsigned>(pcm.rate), 1,
                           100000) < 0) {
        return false;
    }
    // A stereo sound of 4410 samples gives 2205 frames; the offset below multiplies frames back
    // into samples.
    const snd_pcm_uframes_t frames = pcm.samples.size() / static_cast<size_t>(pcm.channels);
    snd_pcm_uframes_t written = 0;
    while (written < frames && !stop.stop_requested()) {
        const snd_pcm_sframes_t done =
            snd_pcm_writei(raw, pcm.samples.data() + written * pcm.channels, frames - written);
        if (done < 0) {
            // An underrun or a suspended device: recover once, else give up.
            if (snd_pcm_recover(raw, static_cast<int>(done), 1) < 0) return false;
            continue;
        }
        written += static_cast<snd_pcm_uframes_t>(done);
    }
    // Drop discards what is buffered so a stop is prompt; drain waits until the device has played
    // everything, and only that counts as completed.
    if (stop.stop_requested()) {
        snd_pcm_drop(raw);
        return false;
    }
    snd_pcm_drain(raw);
    return true;
}

CShutterSound::Pcm CShutterSound::ReadWav(const std::filesystem::path& file) {
    Pcm result;
    std::ifstream in(file, std::ios::binary);
    if (!in) return result;
    // The sound is a short click; anything of megabytes is not it.
    constexpr std::streamsize kMaxBytes = 4 << 20;
    std::vector<unsigned char> bytes;
    bytes.reserve(64 * 1024);
    char buffer[8192];
    // The gcount test keeps the last, partial read, which leaves the stream failed but still holds
    // bytes.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.insert(bytes.end(), buffer, buffer + in.gcount());
        if (static_cast<std::streamsize>(bytes.size()) > kMaxBytes) return result;
    }
    // A RIFF WAV starts with "RIFF", a 4-byte size and "WAVE", 12 bytes before the first chunk.
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        return result;
    }
    int channels = 0;
    int rate = 0;
    int bits = 0;
    int format = 0;
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        // Each chunk has a 4-byte id followed by a 4-byte little-endian body length.
        const uint32_t size = LittleEndian(bytes.data() + at + 4, 4);
        const size_t body = at + 8;
        // The length is compared with what is left rather than added to body, so a huge length
        // cannot wrap the sum.
        if (size > bytes.size() - body) return result;
        // In the fmt body the format tag is at offset 0, channels at 2, sample rate at 4 and bits
        // per sample at 14.
        if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0 && size >= 16) {
            format = static_cast<int>(LittleEndian(bytes.data() + body, 2));
            channels = static_cast<int>(LittleEndian(bytes.data() + body + 2, 2));
            rate = static_cast<int>(LittleEndian(bytes.data() + body + 4, 4));
            bits = static_cast<int>(LittleEndian(bytes.data() + body + 14, 2));
        } else if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
            // The fmt chunk must come before data; otherwise the zero fields fail this check. Only
            // 16-bit integer PCM (tag 1) with 1 to 8 channels at 4 to 192 kHz is accepted.
            if (format != 1 || bits != 16 || channels < 1 || channels > 8 || rate < 4000 ||
                rate > 192000) {
                return result;
            }
            // The count is rounded down to whole frames: 10 bytes of stereo give 5 samples, then 2
            // frames, so 4 samples.
            const size_t count =
                size / 2 / static_cast<size_t>(channels) * static_cast<size_t>(channels);
            result.samples.resize(count);
            for (size_t i = 0; i < count; ++i) {
                result.samples[i] =
                    static_cast<int16_t>(LittleEndian(bytes.data() + body + 2 * i, 2));
            }
            result.channels = channels;
            result.rate = rate;
            return result;
        }
        // Chunks are padded to an even length.
        at = body + size + (size & 1u);
    }
    // A file with no data chunk yields empty samples.
    return result;
}

}  // namespace velmora
