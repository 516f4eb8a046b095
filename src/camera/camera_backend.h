#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "camera/device_discovery.h"

namespace velmora {

// Pixel layouts a camera may deliver; the preview worker turns each into
// 24-bit BGR.
enum class PixelFormat { Yuyv, Mjpg, Bgr24 };

struct StreamFormat {
    PixelFormat pixelFormat = PixelFormat::Yuyv;
    int width = 0;
    int height = 0;
    bool operator==(const StreamFormat&) const = default;
};

// Camera-control properties by their platform numbers.
enum class CameraProperty { Exposure = 4, Focus = 6 };
// Flags of a property value: automatic or manual mode.
constexpr int kPropertyAuto = 1;
constexpr int kPropertyManual = 2;

struct PropertyRange {
    int minimum = 0;
    int maximum = 0;
    int step = 1;
    int defaultValue = 0;
    int flags = 0;  // which of kPropertyAuto / kPropertyManual the camera supports
};

struct PropertyValue {
    int value = 0;
    int flags = kPropertyManual;
};

// One control of the camera as its driver lists it (V4L2 control ids), for
// the property pages that show every control the camera has.
struct CameraControl {
    enum class Type { kInteger, kBoolean, kMenu, kButton };
    uint32_t id = 0;
    std::string name;
    Type type = Type::kInteger;
    int minimum = 0;
    int maximum = 0;
    int step = 1;
    int defaultValue = 0;
    int value = 0;
    std::vector<std::pair<int, std::string>> menu;  // value and text of each menu entry
    bool inactive = false;  // ignored by the camera now (a manual value in automatic mode)
    bool readOnly = false;
};

// One raw frame as the camera delivered it; valid only during the call.
struct RawFrameView {
    const uint8_t* data = nullptr;
    size_t size = 0;
    StreamFormat format;
};

// What the streaming thread calls for every frame. It must only copy.
using RawFrameSink = std::function<void(const RawFrameView& frame)>;
// Called once from the streaming thread when the camera went away.
using DeviceLostSink = std::function<void()>;
// Called when the camera's own snapshot button is pressed.
using SnapshotSink = std::function<void()>;

// A source of frames: a V4L2 device or the virtual camera. Every failure is
// a return value; no call throws. Calls other than the sinks come from the
// owning CCaptureDevice on one thread.
class ICameraBackend {
public:
    virtual ~ICameraBackend() = default;

    // Every capability in the camera's own order.
    virtual std::vector<StreamFormat> Formats() = 0;
    virtual bool SetFormat(const StreamFormat& format) = 0;
    virtual StreamFormat CurrentFormat() = 0;
    // Nominal frame rate of the current format (used for recordings).
    virtual double FramesPerSecond() = 0;
    // The fastest rate the camera offers for a format; 0 when it does not say.
    virtual double MaxFramesPerSecond(const StreamFormat& /*format*/) { return 0; }

    // Starts the streaming thread; frames go to the sink until StopStreaming,
    // which joins the thread.
    virtual bool StartStreaming(RawFrameSink frames, DeviceLostSink lost) = 0;
    virtual void StopStreaming() = 0;

    virtual std::optional<PropertyRange> QueryProperty(CameraProperty property) = 0;
    virtual std::optional<PropertyValue> ReadProperty(CameraProperty property) = 0;
    // Sets the value in manual mode, or switches the property to automatic.
    virtual bool WriteProperty(CameraProperty property, int value, bool automatic) = 0;

    // Watches the camera's snapshot button until StopSnapshotButton; false
    // when the camera has none.
    virtual bool StartSnapshotButton(SnapshotSink pressed) = 0;
    virtual void StopSnapshotButton() = 0;
    // Every control the camera offers, with its current value; empty when
    // it lists none.
    virtual std::vector<CameraControl> ListControls() { return {}; }
    // Sets one control by its id; false when refused.
    virtual bool SetControl(uint32_t /*id*/, int /*value*/) { return false; }
};

// Opens the backend for an enumerated device; nullptr when it cannot be
// opened (the reason is logged).
std::unique_ptr<ICameraBackend> OpenCameraBackend(const VideoDeviceRecord& device,
                                                  const DeviceEnvironment& environment);

}  // namespace velmora
