#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "camera/camera_backend.h"
#include "camera/video_file_reader.h"
#include "camera/virtual_camera_config.h"

namespace velmora {

// A camera without hardware: plays a picture, a folder of pictures or a
// video file at a fixed rate as YUYV frames, so everything downstream runs
// exactly as with a USB camera. Exposure brightens or darkens the picture,
// a manual focus away from the sharp position blurs it, and the snapshot
// button is pressed through the remote or by SIGUSR1.
class CVirtualCamera : public ICameraBackend {
public:
    // Loads the source; nullptr when it holds nothing playable (logged).
    static std::unique_ptr<CVirtualCamera> Open(const VirtualCameraConfig& config);
    ~CVirtualCamera() override;

    std::vector<StreamFormat> Formats() override;
    bool SetFormat(const StreamFormat& format) override;
    StreamFormat CurrentFormat() override;
    double FramesPerSecond() override;
    bool StartStreaming(RawFrameSink frames, DeviceLostSink lost) override;
    void StopStreaming() override;
    std::optional<PropertyRange> QueryProperty(CameraProperty property) override;
    std::optional<PropertyValue> ReadProperty(CameraProperty property) override;
    bool WriteProperty(CameraProperty property, int value, bool automatic) override;
    bool StartSnapshotButton(SnapshotSink pressed) override;
    void StopSnapshotButton() override;
    std::vector<CameraControl> ListControls() override;
    bool SetControl(uint32_t id, int value) override;

    // The emulated exposure and focus ranges.
    static PropertyRange ExposureRange() {
        return {-13, -1, 1, -5, kPropertyAuto | kPropertyManual};
    }
    static PropertyRange FocusRange() { return {0, 255, 1, 128, kPropertyAuto | kPropertyManual}; }

private:
    explicit CVirtualCamera(VirtualCameraConfig config);
    bool LoadSource();
    void StreamLoop(std::stop_token stop, RawFrameSink frames, DeviceLostSink lost);
    // The picture at a time since streaming started, at the current size.
    cv::Mat ComposeFrame(double seconds);
    cv::Mat FittedPage(size_t index);
    void ApplyControls(cv::Mat& frame);
    // Exposure and focus as they stand, read under the control lock.
    std::pair<PropertyValue, PropertyValue> ControlValues();

    VirtualCameraConfig m_config;
    StreamFormat m_format;

    // Source material: still pages, or an open video.
    std::vector<cv::Mat> m_pages;
    std::vector<cv::Mat> m_fittedPages;  // m_pages fitted to m_format's size
    std::unique_ptr<CVideoFileReader> m_video;
    std::string m_videoPath;

    // Guards the emulated controls and the snapshot sink, which the UI
    // thread writes while the streaming thread reads them.
    std::mutex m_controlMutex;
    PropertyValue m_exposure{-5, kPropertyAuto};
    PropertyValue m_focus{128, kPropertyAuto};
    SnapshotSink m_snapshot;

    std::jthread m_streamThread;
};

// YUYV (4:2:2) bytes of a BGR picture with an even width.
void BgrToYuyv(const cv::Mat& bgr, std::vector<uint8_t>& yuyv);

}  // namespace velmora
