/*
 * Drives a V4L2 capture node through libv4l2 ioctls. Open checks that the node can stream and
 * records its current format; Formats and SetFormat negotiate a YUYV or MJPG size while no stream
 * runs. StartStreaming maps the mmap buffers, turns the stream on and starts StreamLoop, which
 * dequeues each filled buffer, hands the sink a view into it and requeues it. StopStreaming wakes
 * and joins that thread before turning the stream off and unmapping. Properties and controls are
 * plain control ioctls, and the snapshot button is handed to CSnapshotButton.
 */
#include "camera/v4l2_device.h"

#include <fcntl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/log.h"

namespace velmora {

namespace {

// Four buffers are asked for; the driver may grant another count, which MapBuffers accepts as long
// as it is at least two.
constexpr unsigned kBufferCount = 4;

// Only YUYV and MJPG map to a PixelFormat; any other fourcc gives nullopt, so Formats skips it and
// SetFormat rejects it.
std::optional<PixelFormat> FromFourcc(uint32_t fourcc) {
    if (fourcc == V4L2_PIX_FMT_YUYV) return PixelFormat::Yuyv;
    if (fourcc == V4L2_PIX_FMT_MJPEG) return PixelFormat::Mjpg;
    return std::nullopt;
}

uint32_t ToFourcc(PixelFormat format) {
    return format == PixelFormat::Mjpg ? V4L2_PIX_FMT_MJPEG : V4L2_PIX_FMT_YUYV;
}

// The manual-value control of a property and the control that switches its
// automatic mode.
uint32_t ValueControl(CameraProperty property) {
    return property == CameraProperty::Exposure ? V4L2_CID_EXPOSURE_ABSOLUTE
                                                : V4L2_CID_FOCUS_ABSOLUTE;
}
uint32_t AutoControl(CameraProperty property) {
    return property == CameraProperty::Exposure ? V4L2_CID_EXPOSURE_AUTO : V4L2_CID_FOCUS_AUTO;
}

}  // namespace

std::unique_ptr<CV4l2Device> CV4l2Device::Open(const std::string& node,
                                               const std::string& inputDevice) {
    // O_NONBLOCK makes VIDIOC_DQBUF report EAGAIN instead of blocking, so StreamLoop only waits in
    // poll, where the eventfd can wake it.
    int raw = ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (raw < 0) {
        LogErrno("open " + node, errno);
        return nullptr;
    }
    // Keep the camera's native formats: conversion belongs to the preview
    // worker, not to the streaming thread.
    int fd = v4l2_fd_open(raw, V4L2_DISABLE_CONVERSION);
    if (fd < 0) {
        LogErrno("v4l2_fd_open " + node, errno);
        ::close(raw);
        return nullptr;
    }
    // From here the descriptor belongs to the CUniqueFd together with v4l2_close, so each early
    // return below releases it along with the device.
    std::unique_ptr<CV4l2Device> device(
        new CV4l2Device(CUniqueFd(fd, v4l2_close), node, inputDevice));
    v4l2_capability caps{};
    if (!device->Ioctl(VIDIOC_QUERYCAP, &caps, "VIDIOC_QUERYCAP")) return nullptr;
    // When V4L2_CAP_DEVICE_CAPS is set, capabilities describes the whole physical device and
    // device_caps describes this node, so the node's own bits are tested.
    const uint32_t deviceCaps =
        (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
    if (!(deviceCaps & V4L2_CAP_VIDEO_CAPTURE) || !(deviceCaps & V4L2_CAP_STREAMING)) {
        LogDiagnostic(node + " is not a streaming capture device");
        return nullptr;
    }
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // A failed VIDIOC_G_FMT or an unsupported pixel format leaves m_format at its default; the
    // device still opens, and a later SetFormat fills it in.
    if (device->Ioctl(VIDIOC_G_FMT, &format, "VIDIOC_G_FMT")) {
        if (std::optional<PixelFormat> pixel = FromFourcc(format.fmt.pix.pixelformat)) {
            device->m_format = {*pixel, static_cast<int>(format.fmt.pix.width),
                                static_cast<int>(format.fmt.pix.height)};
        }
    }
    return device;
}

CV4l2Device::CV4l2Device(CUniqueFd fd, std::string node, std::string inputDevice)
    : m_fd(std::move(fd)), m_node(std::move(node)), m_inputDevice(std::move(inputDevice)) {}

CV4l2Device::~CV4l2Device() {
    StopSnapshotButton();
    StopStreaming();
}

bool CV4l2Device::Ioctl(unsigned long request, void* argument, const char* what, bool quiet) {
    int result;
    do {
        result = v4l2_ioctl(m_fd.Get(), request, argument);
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
        if (!quiet) LogErrno(m_node + " " + what, errno);
        return false;
    }
    return true;
}

std::vector<StreamFormat> CV4l2Device::Formats() {
    std::vector<StreamFormat> formats;
    // Enumeration ends at the first index the driver rejects, so that ioctl runs quietly: its
    // failure is the normal end of the list.
    for (uint32_t i = 0;; ++i) {
        v4l2_fmtdesc description{};
        description.index = i;
        description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (!Ioctl(VIDIOC_ENUM_FMT, &description, "VIDIOC_ENUM_FMT", true)) break;
        std::optional<PixelFormat> pixel = FromFourcc(description.pixelformat);
        if (!pixel) continue;
        for (uint32_t j = 0;; ++j) {
            v4l2_frmsizeenum size{};
            size.index = j;
            size.pixel_format = description.pixelformat;
            if (!Ioctl(VIDIOC_ENUM_FRAMESIZES, &size, "VIDIOC_ENUM_FRAMESIZES", true)) break;
            if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                formats.push_back({*pixel, static_cast<int>(size.discrete.width),
                                   static_cast<int>(size.discrete.height)});
            } else {
                // A continuous or stepwise range: offer its largest and
                // smallest sizes, the two a document camera cares about.
                formats.push_back({*pixel, static_cast<int>(size.stepwise.max_width),
                                   static_cast<int>(size.stepwise.max_height)});
                formats.push_back({*pixel, static_cast<int>(size.stepwise.min_width),
                                   static_cast<int>(size.stepwise.min_height)});
                // Stepwise and continuous ranges are reported only at size index 0, so no further
                // index is asked for.
                break;
            }
        }
    }
    return formats;
}

bool CV4l2Device::SetFormat(const StreamFormat& wanted) {
    // The format cannot change while buffers are mapped for the current one, so a running stream
    // refuses the change.
    if (m_streamThread.joinable()) return false;
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = static_cast<uint32_t>(wanted.width);
    format.fmt.pix.height = static_cast<uint32_t>(wanted.height);
    format.fmt.pix.pixelformat = ToFourcc(wanted.pixelFormat);
    format.fmt.pix.field = V4L2_FIELD_ANY;
    if (!Ioctl(VIDIOC_S_FMT, &format, "VIDIOC_S_FMT")) return false;
    std::optional<PixelFormat> pixel = FromFourcc(format.fmt.pix.pixelformat);
    if (!pixel) {
        LogDiagnostic(m_node + " answered VIDIOC_S_FMT with an unsupported pixel format");
        return false;
    }
    // The driver may adjust the request to a size it supports. m_format records what it granted,
    // and the result is false when that differs, e.g. asking for 2000x1500 and getting 1920x1080.
    m_format = {*pixel, static_cast<int>(format.fmt.pix.width),
                static_cast<int>(format.fmt.pix.height)};
    return m_format == wanted;
}

StreamFormat CV4l2Device::CurrentFormat() { return m_format; }

// timeperframe is seconds per frame, so its inverse is the rate: 1/30 gives 30.0. A failed query
// or a zero numerator or denominator falls back to 15.
double CV4l2Device::FramesPerSecond() {
    v4l2_streamparm parameters{};
    parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Ioctl(VIDIOC_G_PARM, &parameters, "VIDIOC_G_PARM", true)) {
        const v4l2_fract& perFrame = parameters.parm.capture.timeperframe;
        if (perFrame.numerator > 0 && perFrame.denominator > 0) {
            return static_cast<double>(perFrame.denominator) / perFrame.numerator;
        }
    }
    return 15.0;
}

double CV4l2Device::MaxFramesPerSecond(const StreamFormat& format) {
    // Stays 0 when the driver lists no interval for this format and size.
    double fastest = 0;
    for (uint32_t i = 0;; ++i) {
        v4l2_frmivalenum interval{};
        interval.index = i;
        interval.pixel_format = ToFourcc(format.pixelFormat);
        interval.width = static_cast<uint32_t>(format.width);
        interval.height = static_cast<uint32_t>(format.height);
        if (!Ioctl(VIDIOC_ENUM_FRAMEINTERVALS, &interval, "VIDIOC_ENUM_FRAMEINTERVALS", true))
            break;
        // A stepwise range is listed once; its shortest interval is its minimum.
        const v4l2_fract shortest =
            interval.type == V4L2_FRMIVAL_TYPE_DISCRETE ? interval.discrete : interval.stepwise.min;
        // For listed intervals 1/15 and 1/30 the larger rate is kept, so 30 is returned; a zero
        // numerator is skipped to avoid dividing by it.
        if (shortest.numerator > 0) {
            fastest =
                std::max(fastest, static_cast<double>(shortest.denominator) / shortest.numerator);
        }
        // A stepwise or continuous range is the only entry, so the loop stops after it.
        if (interval.type != V4L2_FRMIVAL_TYPE_DISCRETE) break;
    }
    return fastest;
}

bool CV4l2Device::MapBuffers() {
    v4l2_requestbuffers request{};
    request.count = kBufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (!Ioctl(VIDIOC_REQBUFS, &request, "VIDIOC_REQBUFS")) return false;
    // With fewer than two buffers, none would stay queued for the driver while one is out with the
    // sink.
    if (request.count < 2) {
        LogDiagnostic(m_node + " granted fewer than two buffers");
        return false;
    }
    // Each buffer is queried for its offset and length, mapped, recorded and queued so the driver
    // can fill it once streaming starts. A failure returns at once, and StartStreaming then unmaps
    // whatever was already mapped.
    for (uint32_t i = 0; i < request.count; ++i) {
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = i;
        if (!Ioctl(VIDIOC_QUERYBUF, &buffer, "VIDIOC_QUERYBUF")) return false;
        void* start = v4l2_mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED,
                                m_fd.Get(), buffer.m.offset);
        if (start == MAP_FAILED) {
            LogErrno(m_node + " mmap", errno);
            return false;
        }
        m_buffers.push_back({start, buffer.length});
        if (!Ioctl(VIDIOC_QBUF, &buffer, "VIDIOC_QBUF")) return false;
    }
    return true;
}

void CV4l2Device::UnmapBuffers() {
    for (const MappedBuffer& buffer : m_buffers) v4l2_munmap(buffer.start, buffer.length);
    m_buffers.clear();
    // VIDIOC_REQBUFS with a count of 0 frees the driver's buffers. It runs even when none were
    // granted, so it is quiet because it may fail then.
    v4l2_requestbuffers release{};
    release.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    release.memory = V4L2_MEMORY_MMAP;
    Ioctl(VIDIOC_REQBUFS, &release, "VIDIOC_REQBUFS 0", true);
}

bool CV4l2Device::StartStreaming(RawFrameSink frames, DeviceLostSink lost) {
    // A second call while streaming keeps the first sinks and still reports success.
    if (m_streamThread.joinable()) return true;
    // The eventfd is made before any buffer is mapped, so its failure needs no cleanup.
    CUniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake.IsValid()) {
        LogErrno("eventfd", errno);
        return false;
    }
    if (!MapBuffers()) {
        UnmapBuffers();
        return false;
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (!Ioctl(VIDIOC_STREAMON, &type, "VIDIOC_STREAMON")) {
        UnmapBuffers();
        return false;
    }
    // m_wake is set before the thread starts because StreamLoop polls it from its first iteration.
    m_wake = std::move(wake);
    m_streamThread = std::jthread([this, frames = std::move(frames), lost = std::move(lost)](
                                      std::stop_token stop) { StreamLoop(stop, frames, lost); });
    return true;
}

void CV4l2Device::StopStreaming() {
    if (!m_streamThread.joinable()) return;
    m_streamThread.request_stop();
    uint64_t one = 1;
    // Wakes the poll at once instead of after its two-second timeout.
    [[maybe_unused]] ssize_t written = ::write(m_wake.Get(), &one, sizeof one);
    m_streamThread.join();
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // STREAMOFF and unmapping come only after the join, because the thread reads the mapped
    // buffers until it has returned.
    Ioctl(VIDIOC_STREAMOFF, &type, "VIDIOC_STREAMOFF", true);
    UnmapBuffers();
    m_wake.Reset();
}

void CV4l2Device::StreamLoop(std::stop_token stop, RawFrameSink frames, DeviceLostSink lost) {
    int timeouts = 0;
    while (!stop.stop_requested()) {
        pollfd fds[2] = {{m_fd.Get(), POLLIN, 0}, {m_wake.Get(), POLLIN, 0}};
        // The 2000 ms timeout lets the loop count silent periods: five in a row, 10 s, end the
        // stream as lost.
        int ready = ::poll(fds, 2, 2000);
        if (ready < 0) {
            if (errno == EINTR) continue;
            LogErrno(m_node + " poll", errno);
            if (lost) lost();
            return;
        }
        // A stop wins over a pending frame and is not reported through lost.
        if (fds[1].revents) return;
        if (ready == 0) {
            // A camera that sends nothing for ten seconds is as good as gone.
            if (++timeouts >= 5) {
                LogDiagnostic(m_node + " delivered no frame for 10 s");
                if (lost) lost();
                return;
            }
            continue;
        }
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
            LogDiagnostic(m_node + " went away while streaming");
            if (lost) lost();
            return;
        }
        timeouts = 0;
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        // A non-blocking dequeue may find no buffer ready despite POLLIN, so EAGAIN just goes back
        // to polling.
        if (!Ioctl(VIDIOC_DQBUF, &buffer, "VIDIOC_DQBUF", true)) {
            if (errno == EAGAIN) continue;
            LogErrno(m_node + " VIDIOC_DQBUF", errno);
            if (lost) lost();
            return;
        }
        // A buffer flagged with an error, or with an index outside the mapping, is not delivered
        // but is still requeued below. bytesused is clamped to the mapped length so the view never
        // runs past the mapping.
        if (buffer.index < m_buffers.size() && !(buffer.flags & V4L2_BUF_FLAG_ERROR)) {
            RawFrameView view{static_cast<const uint8_t*>(m_buffers[buffer.index].start),
                              std::min<size_t>(buffer.bytesused, m_buffers[buffer.index].length),
                              m_format};
            // The view points into the mapped buffer, which is requeued as soon as the sink
            // returns; a sink that keeps the frame must copy it, as the recorder does.
            if (frames) frames(view);
        }
        // A buffer that cannot be requeued is lost to the driver, so the stream ends and is
        // reported as lost.
        if (!Ioctl(VIDIOC_QBUF, &buffer, "VIDIOC_QBUF")) {
            if (lost) lost();
            return;
        }
    }
}

std::optional<PropertyRange> CV4l2Device::QueryProperty(CameraProperty property) {
    v4l2_queryctrl query{};
    query.id = ValueControl(property);
    if (!Ioctl(VIDIOC_QUERYCTRL, &query, "VIDIOC_QUERYCTRL", true) ||
        (query.flags & V4L2_CTRL_FLAG_DISABLED)) {
        return std::nullopt;
    }
    // A step of 0 from the driver is raised to 1. The range always counts as manual, and
    // kPropertyAuto is added only when the mode control exists and is enabled.
    PropertyRange range{query.minimum, query.maximum, std::max(1, query.step), query.default_value,
                        kPropertyManual};
    v4l2_queryctrl automatic{};
    automatic.id = AutoControl(property);
    if (Ioctl(VIDIOC_QUERYCTRL, &automatic, "VIDIOC_QUERYCTRL", true) &&
        !(automatic.flags & V4L2_CTRL_FLAG_DISABLED)) {
        range.flags |= kPropertyAuto;
    }
    return range;
}

std::optional<PropertyValue> CV4l2Device::ReadProperty(CameraProperty property) {
    v4l2_control control{};
    control.id = ValueControl(property);
    if (!Ioctl(VIDIOC_G_CTRL, &control, "VIDIOC_G_CTRL")) return std::nullopt;
    PropertyValue value{control.value, kPropertyManual};
    v4l2_control automatic{};
    automatic.id = AutoControl(property);
    if (Ioctl(VIDIOC_G_CTRL, &automatic, "VIDIOC_G_CTRL auto", true)) {
        // Exposure's mode is a menu in which anything but V4L2_EXPOSURE_MANUAL is automatic;
        // focus's mode is a boolean.
        const bool isAuto = property == CameraProperty::Exposure
                                ? automatic.value != V4L2_EXPOSURE_MANUAL
                                : automatic.value != 0;
        if (isAuto) value.flags = kPropertyAuto;
    }
    return value;
}

bool CV4l2Device::WriteProperty(CameraProperty property, int value, bool automatic) {
    v4l2_control mode{};
    mode.id = AutoControl(property);
    if (property == CameraProperty::Exposure) {
        // UVC cameras offer aperture priority as their automatic mode.
        mode.value = automatic ? V4L2_EXPOSURE_APERTURE_PRIORITY : V4L2_EXPOSURE_MANUAL;
        // For automatic, aperture priority is tried quietly and V4L2_EXPOSURE_AUTO is the fallback
        // for cameras without it. For manual, a failed mode write is logged but does not stop the
        // value write below.
        if (!Ioctl(VIDIOC_S_CTRL, &mode, "VIDIOC_S_CTRL exposure mode", automatic) && automatic) {
            mode.value = V4L2_EXPOSURE_AUTO;
            if (!Ioctl(VIDIOC_S_CTRL, &mode, "VIDIOC_S_CTRL exposure auto")) return false;
        }
    } else {
        mode.value = automatic ? 1 : 0;
        // A missing focus mode control fails only an automatic request; a manual one goes on to
        // set the value.
        if (!Ioctl(VIDIOC_S_CTRL, &mode, "VIDIOC_S_CTRL focus mode") && automatic) return false;
    }
    // In automatic mode the camera owns the value, so none is written.
    if (automatic) return true;
    v4l2_control control{};
    control.id = ValueControl(property);
    control.value = value;
    return Ioctl(VIDIOC_S_CTRL, &control, "VIDIOC_S_CTRL");
}

bool CV4l2Device::StartSnapshotButton(SnapshotSink pressed) {
    // With no input device for the button, nothing is started and the result is false.
    if (m_inputDevice.empty()) return false;
    return m_button.Start(m_inputDevice, std::move(pressed));
}

void CV4l2Device::StopSnapshotButton() { m_button.Stop(); }

std::vector<CameraControl> CV4l2Device::ListControls() {
    std::vector<CameraControl> controls;
    v4l2_queryctrl query{};
    // V4L2_CTRL_FLAG_NEXT_CTRL asks the driver for the first control after the given id. The loop
    // therefore walks every control until the ioctl fails past the last one.
    query.id = V4L2_CTRL_FLAG_NEXT_CTRL;
    while (Ioctl(VIDIOC_QUERYCTRL, &query, "VIDIOC_QUERYCTRL", true)) {
        const uint32_t id = query.id;
        // The flag is put back on the id the driver returned, so the next call moves past this
        // control.
        query.id |= V4L2_CTRL_FLAG_NEXT_CTRL;
        if (query.flags & V4L2_CTRL_FLAG_DISABLED) continue;
        CameraControl control;
        control.id = id;
        // strnlen bounds the name by the array, since the driver's name need not end in a NUL when
        // it fills every byte.
        control.name.assign(reinterpret_cast<const char*>(query.name),
                            strnlen(reinterpret_cast<const char*>(query.name), sizeof(query.name)));
        switch (query.type) {
            case V4L2_CTRL_TYPE_INTEGER:
                control.type = CameraControl::Type::kInteger;
                break;
            case V4L2_CTRL_TYPE_BOOLEAN:
                control.type = CameraControl::Type::kBoolean;
                break;
            case V4L2_CTRL_TYPE_MENU:
            case V4L2_CTRL_TYPE_INTEGER_MENU:
                control.type = CameraControl::Type::kMenu;
                break;
            case V4L2_CTRL_TYPE_BUTTON:
                control.type = CameraControl::Type::kButton;
                break;
            default:
                continue;  // classes, strings and compound controls have no place on the pages
        }
        control.minimum = query.minimum;
        control.maximum = query.maximum;
        control.step = std::max(1, query.step);
        control.defaultValue = query.default_value;
        control.inactive = query.flags & V4L2_CTRL_FLAG_INACTIVE;
        control.readOnly = query.flags & V4L2_CTRL_FLAG_READ_ONLY;
        if (control.type == CameraControl::Type::kMenu) {
            // Menu indices run from minimum to maximum; indices the driver leaves out fail
            // VIDIOC_QUERYMENU and are skipped.
            for (int index = query.minimum; index <= query.maximum; ++index) {
                v4l2_querymenu item{};
                item.id = id;
                item.index = static_cast<uint32_t>(index);
                if (!Ioctl(VIDIOC_QUERYMENU, &item, "VIDIOC_QUERYMENU", true)) continue;
                if (query.type == V4L2_CTRL_TYPE_INTEGER_MENU) {
                    // Integer menus carry a number instead of a name, which is listed as its
                    // decimal text.
                    control.menu.emplace_back(index, std::to_string(item.value));
                } else {
                    const char* name = reinterpret_cast<const char*>(item.name);
                    control.menu.emplace_back(index,
                                              std::string(name, strnlen(name, sizeof(item.name))));
                }
            }
        }
        // Buttons have no value to read.
        if (control.type != CameraControl::Type::kButton) {
            v4l2_control current{};
            current.id = id;
            if (Ioctl(VIDIOC_G_CTRL, &current, "VIDIOC_G_CTRL", true))
                control.value = current.value;
        }
        controls.push_back(std::move(control));
    }
    return controls;
}

bool CV4l2Device::SetControl(uint32_t id, int value) {
    v4l2_control control{};
    control.id = id;
    control.value = value;
    return Ioctl(VIDIOC_S_CTRL, &control, "VIDIOC_S_CTRL");
}

}  // namespace velmora
