/*
 * Records stereo 16-bit sound from an ALSA capture device on a background thread.
 * FindFirstCaptureDevice picks a device name, Open opens it non-blocking and fixes the format, and
 * Start prepares and starts the stream and launches ReadLoop. ReadLoop hands each block to the
 * caller's sink until Stop requests a stop, joins the thread and drops pending samples. The
 * destructor calls Stop, so the thread has ended before the handle is closed.
 */
#include "camera/audio_capture.h"

#include <alsa/asoundlib.h>

#include <vector>

#include "base/log.h"

namespace velmora {

namespace {
snd_pcm_t* Pcm(void* pcm) { return static_cast<snd_pcm_t*>(pcm); }
}  // namespace

void CAudioCapture::PcmCloser::operator()(void* pcm) const {
    if (pcm) snd_pcm_close(Pcm(pcm));
}

std::string CAudioCapture::FindFirstCaptureDevice() {
    int card = -1;
    // snd_card_next moves card from -1 to the first card index and sets it back to -1 after the
    // last card, which ends the loop. A card whose control cannot be opened is skipped.
    while (snd_card_next(&card) == 0 && card >= 0) {
        snd_ctl_t* control = nullptr;
        const std::string name = "hw:" + std::to_string(card);
        if (snd_ctl_open(&control, name.c_str(), 0) < 0) continue;
        int device = -1;
        std::string found;
        // With the stream set to capture, snd_ctl_pcm_info fails for devices that cannot record,
        // so the loop stops at the first device on the card that can.
        while (found.empty() && snd_ctl_pcm_next_device(control, &device) == 0 && device >= 0) {
            snd_pcm_info_t* info = nullptr;
            snd_pcm_info_alloca(&info);
            snd_pcm_info_set_device(info, static_cast<unsigned>(device));
            snd_pcm_info_set_subdevice(info, 0);
            snd_pcm_info_set_stream(info, SND_PCM_STREAM_CAPTURE);
            if (snd_ctl_pcm_info(control, info) >= 0) {
                // For example, card 1 with device 0 gives "plughw:1,0". The plug layer converts
                // when the hardware's native format or rate differs from the fixed S16_LE stereo
                // at 44100 Hz.
                found = "plughw:" + std::to_string(card) + "," + std::to_string(device);
            }
        }
        snd_ctl_close(control);
        if (!found.empty()) return found;
    }
    return "";
}

std::unique_ptr<CAudioCapture> CAudioCapture::Open(const std::string& device) {
    snd_pcm_t* pcm = nullptr;
    int error = snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
    if (error < 0) {
        LogDiagnostic("audio " + device + ": " + snd_strerror(error));
        return nullptr;
    }
    // The handle is wrapped before the parameters are set, so PcmCloser closes it when the next
    // step fails.
    std::unique_ptr<CAudioCapture> capture(new CAudioCapture(pcm));
    // Soft resampling is on, and the latency is 200000 µs (0.2 s).
    error = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, kChannels,
                               kSampleRate, 1, 200000);
    if (error < 0) {
        LogDiagnostic("audio " + device + " parameters: " + snd_strerror(error));
        return nullptr;
    }
    return capture;
}

CAudioCapture::~CAudioCapture() { Stop(); }

bool CAudioCapture::Start(SampleSink sink) {
    // A second Start while the thread runs keeps the first sink and reports success.
    if (m_thread.joinable()) return true;
    int error = snd_pcm_prepare(Pcm(m_pcm.get()));
    // error holds the code of whichever call failed, so the message names the right failure.
    if (error < 0 || (error = snd_pcm_start(Pcm(m_pcm.get()))) < 0) {
        LogDiagnostic(std::string("audio start: ") + snd_strerror(error));
        return false;
    }
    m_thread = std::jthread(
        [this, sink = std::move(sink)](std::stop_token stop) { ReadLoop(stop, sink); });
    return true;
}

void CAudioCapture::Stop() {
    if (!m_thread.joinable()) return;
    m_thread.request_stop();
    m_thread.join();
    snd_pcm_drop(Pcm(m_pcm.get()));
}

void CAudioCapture::ReadLoop(std::stop_token stop, SampleSink sink) {
    std::vector<int16_t> block(1024 * kChannels);
    while (!stop.stop_requested()) {
        // Short waits so a stop request is seen within 100 ms.
        int ready = snd_pcm_wait(Pcm(m_pcm.get()), 100);
        if (ready == 0) continue;
        snd_pcm_sframes_t got = snd_pcm_readi(Pcm(m_pcm.get()), block.data(), 1024);
        // The device was opened non-blocking, so a read with nothing ready returns -EAGAIN instead
        // of waiting.
        if (got == -EAGAIN) continue;
        if (got < 0) {
            // An overrun or suspend: recover once, give up on the sound when
            // the device is gone.
            if (snd_pcm_recover(Pcm(m_pcm.get()), static_cast<int>(got), 1) < 0) {
                LogDiagnostic(std::string("audio read: ") + snd_strerror(static_cast<int>(got)));
                return;
            }
            // After recovery the stream is prepared again, and it is started here before the next
            // read.
            snd_pcm_start(Pcm(m_pcm.get()));
            continue;
        }
        // got counts frames, not samples. Each frame holds kChannels samples, so 1024 frames fill
        // the 2048-element block.
        if (got > 0 && sink) sink(block.data(), static_cast<int>(got));
    }
}

}  // namespace velmora
