#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace velmora {

// The shutter sound of a capture, played through ALSA's default device on a
// thread of its own, so a capture never waits for the sound card. The WAV
// file is read once, at the first play. A missing or unreadable file, or a
// machine without a sound device, plays nothing and says nothing: the
// capture is what matters. Presses faster than the sound lasts play it
// once more after the one playing, not once per press.
class CShutterSound {
public:
    explicit CShutterSound(std::filesystem::path wavFile);
    // Stops the player; a sound still playing is cut short.
    ~CShutterSound();
    CShutterSound(const CShutterSound&) = delete;
    CShutterSound& operator=(const CShutterSound&) = delete;

    // Asks for one play; returns at once.
    void Play();

    // How many plays were asked for, and how many reached the device.
    int PlaysRequested() const;
    int PlaysCompleted() const;

    // 16-bit PCM samples of a WAV file and their layout; empty samples when
    // the file is no such WAV.
    struct Pcm {
        int channels = 0;
        int rate = 0;
        std::vector<int16_t> samples;  // interleaved
    };
    static Pcm ReadWav(const std::filesystem::path& file);

private:
    void Run(std::stop_token stop);
    bool PlayOnce(const Pcm& pcm, std::stop_token& stop);

    std::filesystem::path m_file;
    mutable std::mutex m_mutex;
    std::condition_variable_any m_wake;
    bool m_pending = false;  // a play is asked for and not yet begun
    int m_requested = 0;
    int m_completed = 0;
    std::jthread m_thread;
};

}  // namespace velmora
