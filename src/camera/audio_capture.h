#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace velmora {

// Sound from the first ALSA capture device: 16-bit interleaved samples at
// a fixed rate, delivered in blocks from a reading thread.
class CAudioCapture {
public:
    using SampleSink = std::function<void(const int16_t* samples, int frames)>;

    static constexpr int kSampleRate = 44100;
    static constexpr int kChannels = 2;

    // The first card's first capture device as "plughw:C,D"; "" when the
    // machine has none.
    static std::string FindFirstCaptureDevice();
    // Opens the device; nullptr (logged) when it cannot be opened or set up.
    static std::unique_ptr<CAudioCapture> Open(const std::string& device);
    ~CAudioCapture();

    bool Start(SampleSink sink);
    void Stop();

private:
    struct PcmCloser {
        void operator()(void* pcm) const;
    };
    explicit CAudioCapture(void* pcm) : m_pcm(pcm) {}
    void ReadLoop(std::stop_token stop, SampleSink sink);

    std::unique_ptr<void, PcmCloser> m_pcm;  // snd_pcm_t
    std::jthread m_thread;
};

}  // namespace velmora
