/*
 * Emulates a uvcvideo camera inside the process. One CEmulatedCamera is created on first use and
 * never destroyed; it hands out eventfd descriptors as its device handles, answers V4L2 ioctls on
 * them from its format and control tables, and backs the capture buffers with one memfd that
 * clients map. STREAMON starts a producer thread that fills queued buffers at the chosen frame
 * rate from one prepared scene frame, moves them to the done list and adds to the privileged
 * handle's eventfd, so poll() sees a frame as readable and DQBUF takes it. One mutex guards all of
 * this state, and m_changed wakes blocked DQBUF calls and the producer. Configure, run at
 * construction from the environment or later through the "reset" command, sets the options and
 * plugs the emulated sysfs tree; a buffer generation counter lets old mappings outlive a
 * reallocation without being counted against new buffers.
 */
#include "uvc_camera.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace velmora::emulated {

namespace {

// A fixed page size used for buffer strides and mmap length limits; it is not queried from the
// system.
constexpr size_t kPageSize = 4096;
constexpr uint32_t kMaxBuffers = 32;  // uvcvideo's UVC_MAX_VIDEO_BUFFERS
// Every buffer reports monotonic timestamps taken at the start of exposure, as set by these V4L2
// flags.
constexpr uint32_t kTimestampFlags =
    V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC | V4L2_BUF_FLAG_TSTAMP_SRC_SOE;
// What the camera's own automatic exposure settles on for the scene.
constexpr int32_t kAutoExposureValue = 333;

// Zero-fills the field and then copies at most size - 1 bytes, so the result always ends in a NUL.
// A 32-byte field given 40 characters keeps the first 31. The size must be at least 1.
void CopyName(uint8_t* target, size_t size, const std::string& text) {
    std::memset(target, 0, size);
    std::memcpy(target, text.data(), std::min(size - 1, text.size()));
}
void CopyName(char* target, size_t size, const std::string& text) {
    CopyName(reinterpret_cast<uint8_t*>(target), size, text);
}

// Rounds up to a multiple of 4096: 1000 becomes 4096, 153600 becomes 155648, 614400 stays 614400,
// and 0 stays 0.
size_t PageAlign(size_t length) { return (length + kPageSize - 1) / kPageSize * kPageSize; }

// CPU time of the calling thread in nanoseconds; Produce uses it to measure its own cost.
long long ThreadCpuNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

}  // namespace

// Resolves the C library's close, mmap, munmap and poll once, after this library in the lookup
// order. The camera's own calls on its memfd and eventfds therefore skip the interposers and
// cannot route back into the camera.
const RealCalls& Real() {
    static const RealCalls calls = [] {
        RealCalls real;
        real.close = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "close"));
        real.mmap = reinterpret_cast<void* (*)(void*, size_t, int, int, int, off_t)>(
            dlsym(RTLD_NEXT, "mmap"));
        real.munmap = reinterpret_cast<int (*)(void*, size_t)>(dlsym(RTLD_NEXT, "munmap"));
        real.poll = reinterpret_cast<int (*)(pollfd*, nfds_t, int)>(dlsym(RTLD_NEXT, "poll"));
        return real;
    }();
    return calls;
}

namespace {
// Published with release ordering by Instance and read with acquire ordering by IfCreated, so
// interposers can ask whether the camera exists without taking a lock or creating it.
std::atomic<CEmulatedCamera*> g_created{nullptr};
}  // namespace

CEmulatedCamera* CEmulatedCamera::IfCreated() { return g_created.load(std::memory_order_acquire); }

// The atexit handler calls Instance() again and gets the same object, because the static is
// already initialised. It prints the frame and CPU statistics only when the stats option is set
// and at least one frame went out, then removes the emulated sysfs tree.
CEmulatedCamera& CEmulatedCamera::Instance() {
    // Never destroyed: the C library may call in while the process exits.
    static CEmulatedCamera* camera = [] {
        auto* created = new CEmulatedCamera();
        g_created.store(created, std::memory_order_release);
        std::atexit([] {
            CEmulatedCamera& self = Instance();
            std::lock_guard lock(self.m_mutex);
            if (self.m_options.stats && self.m_framesDelivered > 0) {
                const long long cpu = self.m_cpuNanoseconds.load();
                std::fprintf(stderr,
                             "velmora-emulated-uvc: %lld frames, %.1f ms CPU, %.3f ms per frame\n",
                             self.m_framesDelivered, cpu / 1e6,
                             cpu / 1e6 / static_cast<double>(self.m_framesDelivered));
            }
            self.m_sysfs.Remove();
        });
        return created;
    }();
    return *camera;
}

// If the variable is unset it is parsed as an empty option string. When parsing fails the camera
// exists but stays unplugged.
CEmulatedCamera::CEmulatedCamera() {
    const char* text = std::getenv("VELMORA_EMULATED_UVC");
    if (!Configure(text ? text : "")) {
        std::fprintf(stderr,
                     "velmora-emulated-uvc: VELMORA_EMULATED_UVC not understood; the "
                     "camera stays unplugged\n");
    }
}

// When parsing fails the previous m_options are kept and the camera is unplugged. When it
// succeeds, format, size, rate and counters are reset, the scene is rebuilt and the sysfs tree is
// plugged; the result is whether plugging succeeded. The scene comes from the options first, then
// from VELMORA_EMULATED_UVC_SCENE, then from the built-in default.
bool CEmulatedCamera::Configure(const std::string& optionText) {
    std::string error;
    std::optional<UvcOptions> options = ParseUvcOptions(optionText, &error);
    if (!options) {
        std::fprintf(stderr, "velmora-emulated-uvc: %s\n", error.c_str());
        m_sysfs.Unplug();
        m_plugged = false;
        return false;
    }
    m_options = *options;
    if (m_options.scene.empty()) {
        const char* scene = std::getenv("VELMORA_EMULATED_UVC_SCENE");
        m_options.scene = scene ? scene : VELMORA_EMULATED_UVC_DEFAULT_SCENE;
    }
    m_formats = DocumentCameraFormats(m_options.mjpegOnly);
    m_controls = DocumentCameraControls();
    m_formatIndex = 0;
    m_sizeIndex = 0;
    // The starting rate is the first one listed for the first size of the first format. Indexing
    // with [0] and front() requires the tables to hold at least one format, size and rate.
    m_fps = m_formats[0].sizes[0].framesPerSecond.front();
    m_framesDelivered = 0;
    m_cpuNanoseconds = 0;
    m_scene = std::make_unique<CSceneFrames>(m_options.scene, m_options.keepDht);
    m_plugged = m_sysfs.Plug(m_options);
    return m_plugged;
}

// Follows the ioctl convention of setting errno and returning -1, so handlers can write return
// Fail(code).
int CEmulatedCamera::Fail(int error) const {
    errno = error;
    return -1;
}

// The whole suffix must be a decimal number: "/dev/video2" is accepted, while "/dev/video2x" and
// "/dev/video" are not. Both the configured node and the next number (the metadata node) match, so
// node 4 means /dev/video4 and /dev/video5.
bool CEmulatedCamera::IsNodePath(const char* path) const {
    if (!path || std::strncmp(path, "/dev/video", 10) != 0) return false;
    char* end = nullptr;
    const long number = std::strtol(path + 10, &end, 10);
    if (end == path + 10 || *end != '\0') return false;
    return number == m_options.node || number == m_options.node + 1;
}

bool CEmulatedCamera::IsPlugged() {
    std::lock_guard lock(m_mutex);
    return m_plugged;
}

// Lock-free so that every interposed descriptor call can ask. When no handle is open, a single
// atomic load answers. Descriptors at or above kMaxDescriptor are never handles.
bool CEmulatedCamera::IsHandle(int fd) {
    if (m_handleCount.load(std::memory_order_acquire) == 0) return false;
    return fd >= 0 && fd < kMaxDescriptor && m_isHandle[fd].load(std::memory_order_acquire);
}

// The node number decides whether this is the metadata handle. With busyOpen set, a video open
// fails with EBUSY while the held option is set or while another video handle is open; metadata
// opens are never refused.
int CEmulatedCamera::Open(const char* path, int flags) {
    std::lock_guard lock(m_mutex);
    if (!m_plugged) return Fail(ENOENT);
    const bool metadata = std::strtol(path + 10, nullptr, 10) == m_options.node + 1;
    if (!metadata && m_options.busyOpen) {
        const bool taken =
            m_options.held || std::any_of(m_handles.begin(), m_handles.end(),
                                          [](const auto& entry) { return !entry.second.metadata; });
        if (taken) return Fail(EBUSY);
    }
    // The handle is a semaphore-mode, nonblocking eventfd. Each read takes exactly one from its
    // counter, so the counter tracks done buffers still to be dequeued, and poll sees POLLIN while
    // it is above zero.
    const int fd =
        eventfd(0, EFD_SEMAPHORE | EFD_NONBLOCK | ((flags & O_CLOEXEC) ? EFD_CLOEXEC : 0));
    if (fd < 0) return -1;
    // A descriptor this high cannot be tracked in m_isHandle, so it is closed again and the open
    // fails with EMFILE.
    if (fd >= kMaxDescriptor) {
        Real().close(fd);
        return Fail(EMFILE);
    }
    // The map entry is written before the flag is published, so once IsHandle sees true the entry
    // is already there for the locked paths.
    m_handles[fd] = Handle{metadata, (flags & O_NONBLOCK) != 0};
    m_isHandle[fd].store(true, std::memory_order_release);
    m_handleCount.fetch_add(1, std::memory_order_release);
    return fd;
}

// A descriptor that is not the camera's goes to the real close. Closing the stream's owner stops
// the producer, frees the buffers and releases ownership. Closing any other handle joins a
// producer that an unplug left running without an owner.
int CEmulatedCamera::Close(int fd) {
    std::unique_lock lock(m_mutex);
    auto it = m_handles.find(fd);
    if (it == m_handles.end()) return Real().close(fd);
    if (m_privileged == fd) {
        StopProducer(lock);
        FreeBuffers();
        m_privileged = -1;
    } else if (m_producer.joinable() && m_privileged < 0) {
        StopProducer(lock);  // a producer left behind by an unplug
    }
    // Bookkeeping is removed before the real close, because after close the kernel may give the
    // same number to an unrelated descriptor at once.
    m_handles.erase(fd);
    m_isHandle[fd].store(false, std::memory_order_release);
    m_handleCount.fetch_sub(1, std::memory_order_release);
    return Real().close(fd);
}

// --- privileges: uvcvideo lets one file handle own the stream ---------------

bool CEmulatedCamera::AcquirePrivileges(int fd) {
    // The held option stands for another process owning the stream, so every request is refused.
    // Otherwise ownership goes to the first handle that asks and stays with it until REQBUFS with
    // count 0 or its close.
    if (m_options.held) return false;
    if (m_privileged >= 0 && m_privileged != fd) return false;
    m_privileged = fd;
    return true;
}

bool CEmulatedCamera::HasPrivileges(int fd) const { return !m_options.held && m_privileged == fd; }

// --- ioctl -----------------------------------------------------------------

int CEmulatedCamera::Ioctl(int fd, unsigned long request, void* argument) {
    // The mutex is held for the whole call. It is released only inside DQBUF's wait and
    // StopProducer's join.
    std::unique_lock lock(m_mutex);
    auto it = m_handles.find(fd);
    if (it == m_handles.end()) return Fail(EBADF);
    // Copied out because DQBUF may release the lock while waiting, and a concurrent Close could
    // then erase the map entry.
    const Handle handle = it->second;
    // An unregistered video device answers every call so.
    if (!m_plugged) return Fail(ENODEV);
    // Rejecting a null argument here lets every handler below dereference it without a check.
    if (!argument) return Fail(EFAULT);
    // QUERYCAP is answered on both nodes, before the metadata node refuses everything else.
    if (request == VIDIOC_QUERYCAP) return QueryCap(handle, argument);
    if (handle.metadata) {
        // The metadata node streams UVC payload headers; nothing here uses it.
        return Fail(request == VIDIOC_ENUM_FMT || request == VIDIOC_G_FMT ? EINVAL : ENOTTY);
    }
    switch (request) {
        case VIDIOC_ENUM_FMT:
            return EnumFormat(argument);
        case VIDIOC_ENUM_FRAMESIZES:
            return EnumFrameSizes(argument);
        case VIDIOC_ENUM_FRAMEINTERVALS:
            return EnumFrameIntervals(argument);
        case VIDIOC_G_FMT:
            return GetFormat(argument);
        case VIDIOC_TRY_FMT:
            return SetFormat(fd, argument, false);
        case VIDIOC_S_FMT:
            return SetFormat(fd, argument, true);
        case VIDIOC_G_PARM:
            return GetParm(argument);
        case VIDIOC_S_PARM:
            return SetParm(fd, argument);
        case VIDIOC_ENUMINPUT: {
            auto* input = static_cast<v4l2_input*>(argument);
            // The camera has a single input, index 0; any other index ends the enumeration with
            // EINVAL.
            if (input->index != 0) return Fail(EINVAL);
            std::memset(input, 0, sizeof *input);
            CopyName(input->name, sizeof input->name, "Camera 1");
            input->type = V4L2_INPUT_TYPE_CAMERA;
            return 0;
        }
        case VIDIOC_G_INPUT:
            *static_cast<int*>(argument) = 0;
            return 0;
        case VIDIOC_S_INPUT:
            // Selecting an input claims the stream, as the driver does, so a second handle gets
            // EBUSY; only input 0 is accepted.
            if (!AcquirePrivileges(fd)) return Fail(EBUSY);
            return *static_cast<int*>(argument) == 0 ? 0 : Fail(EINVAL);
        case VIDIOC_REQBUFS:
            return RequestBuffers(fd, argument);
        case VIDIOC_QUERYBUF:
            return QueryBuffer(argument);
        case VIDIOC_QBUF:
            return QueueBuffer(fd, argument);
        case VIDIOC_DQBUF:
            return DequeueBuffer(fd, handle, argument, lock);
        case VIDIOC_STREAMON:
            return StreamOn(fd, argument);
        case VIDIOC_STREAMOFF:
            return StreamOff(fd, argument, lock);
        case VIDIOC_QUERYCTRL:
            return QueryControl(argument, false);
        case VIDIOC_QUERY_EXT_CTRL:
            return QueryControl(argument, true);
        case VIDIOC_QUERYMENU:
            return QueryMenu(argument);
        case VIDIOC_G_CTRL:
            return GetControl(argument);
        case VIDIOC_S_CTRL:
            return SetControl(argument);
        case VIDIOC_G_EXT_CTRLS:
        case VIDIOC_S_EXT_CTRLS:
        case VIDIOC_TRY_EXT_CTRLS:
            return ExtendedControls(request, argument);
        default:
            return Fail(ENOTTY);
    }
}

// capabilities describes the whole device, video and metadata together. device_caps names only the
// node this handle opened.
int CEmulatedCamera::QueryCap(const Handle& handle, void* argument) {
    auto* caps = static_cast<v4l2_capability*>(argument);
    std::memset(caps, 0, sizeof *caps);
    CopyName(caps->driver, sizeof caps->driver, "uvcvideo");
    CopyName(caps->card, sizeof caps->card, m_options.name);
    CopyName(caps->bus_info, sizeof caps->bus_info, "usb-0000:00:14.0-1");
    caps->version = (6u << 16) | (1u << 8);
    caps->capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING |
                         V4L2_CAP_EXT_PIX_FORMAT | V4L2_CAP_DEVICE_CAPS;
    caps->device_caps = (handle.metadata ? V4L2_CAP_META_CAPTURE : V4L2_CAP_VIDEO_CAPTURE) |
                        V4L2_CAP_STREAMING | V4L2_CAP_EXT_PIX_FORMAT;
    return 0;
}

// An index past the table gives EINVAL, which ends an enumeration loop. The index and type are
// restored after the clear.
int CEmulatedCamera::EnumFormat(void* argument) {
    auto* description = static_cast<v4l2_fmtdesc*>(argument);
    if (description->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || description->index >= m_formats.size())
        return Fail(EINVAL);
    const UvcFormat& format = m_formats[description->index];
    const uint32_t index = description->index;
    std::memset(description, 0, sizeof *description);
    description->index = index;
    description->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    description->flags = format.compressed ? V4L2_FMT_FLAG_COMPRESSED : 0;
    CopyName(description->description, sizeof description->description, format.description);
    description->pixelformat = format.fourcc;
    return 0;
}

// Sizes are found by fourcc; an unknown format, or an index past its sizes, gives EINVAL. Only
// discrete sizes are reported.
int CEmulatedCamera::EnumFrameSizes(void* argument) {
    auto* size = static_cast<v4l2_frmsizeenum*>(argument);
    for (const UvcFormat& format : m_formats) {
        if (format.fourcc != size->pixel_format) continue;
        if (size->index >= format.sizes.size()) return Fail(EINVAL);
        size->type = V4L2_FRMSIZE_TYPE_DISCRETE;
        size->discrete.width = format.sizes[size->index].width;
        size->discrete.height = format.sizes[size->index].height;
        return 0;
    }
    return Fail(EINVAL);
}

// Needs an exact width and height match and reports each rate as a period of 1/fps, so 30 frames
// per second becomes 1/30.
int CEmulatedCamera::EnumFrameIntervals(void* argument) {
    auto* interval = static_cast<v4l2_frmivalenum*>(argument);
    for (const UvcFormat& format : m_formats) {
        if (format.fourcc != interval->pixel_format) continue;
        for (const UvcFrameSize& size : format.sizes) {
            if (size.width != interval->width || size.height != interval->height) continue;
            if (interval->index >= size.framesPerSecond.size()) return Fail(EINVAL);
            interval->type = V4L2_FRMIVAL_TYPE_DISCRETE;
            interval->discrete.numerator = 1;
            interval->discrete.denominator = size.framesPerSecond[interval->index];
            return 0;
        }
    }
    return Fail(EINVAL);
}

// Width × height × 2 for every format. For example, 1280×720 gives 1843200 bytes, for MJPEG as
// well as YUYV.
uint32_t CEmulatedCamera::SizeImage() const {
    const UvcFrameSize& size = m_formats[m_formatIndex].sizes[m_sizeIndex];
    // The camera's largest frame: the raw size for YUYV, and cameras state
    // the same bound for their JPEG frames.
    return size.width * size.height * 2;
}

// Only the fmt union is cleared, so the caller's type field stays. bytesperline is 0 for
// compressed formats and width × 2 for raw ones.
int CEmulatedCamera::GetFormat(void* argument) {
    auto* format = static_cast<v4l2_format*>(argument);
    if (format->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return Fail(EINVAL);
    const UvcFormat& current = m_formats[m_formatIndex];
    const UvcFrameSize& size = current.sizes[m_sizeIndex];
    std::memset(&format->fmt, 0, sizeof format->fmt);
    format->fmt.pix.width = size.width;
    format->fmt.pix.height = size.height;
    format->fmt.pix.pixelformat = current.fourcc;
    format->fmt.pix.field = V4L2_FIELD_NONE;
    format->fmt.pix.bytesperline = current.compressed ? 0 : size.width * 2;
    format->fmt.pix.sizeimage = SizeImage();
    format->fmt.pix.colorspace = V4L2_COLORSPACE_SRGB;
    return 0;
}

// TRY_FMT (apply false) needs no ownership and changes nothing. S_FMT claims the stream first. An
// unknown fourcc falls back to index 0; if a fourcc were listed twice, the last match would win.
int CEmulatedCamera::SetFormat(int fd, void* argument, bool apply) {
    auto* format = static_cast<v4l2_format*>(argument);
    if (format->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return Fail(EINVAL);
    if (apply && !AcquirePrivileges(fd)) return Fail(EBUSY);
    // An unknown pixel format gets the camera's default format.
    size_t formatIndex = 0;
    for (size_t i = 0; i < m_formats.size(); ++i) {
        if (m_formats[i].fourcc == format->fmt.pix.pixelformat) formatIndex = i;
    }
    const UvcFormat& chosen = m_formats[formatIndex];
    const UvcFrameSize* size =
        NearestFrameSize(chosen, format->fmt.pix.width, format->fmt.pix.height);
    const bool exact =
        size->width == format->fmt.pix.width && size->height == format->fmt.pix.height;
    // With ignoreSize set, a size that is not exact leaves the format as it is and reports it, for
    // both TRY and S_FMT.
    if (m_options.ignoreSize && !exact) {
        // This camera takes no notice of a size it lacks.
        return GetFormat(argument);
    }
    if (apply) {
        // The format cannot change while buffers are allocated; REQBUFS with count 0 frees them
        // and makes the change possible.
        if (!m_buffers.empty()) return Fail(EBUSY);
        m_formatIndex = formatIndex;
        // The size index comes from pointer arithmetic, so NearestFrameSize must return a pointer
        // into chosen.sizes. A new size also resets the rate to its first listed rate.
        m_sizeIndex = static_cast<size_t>(size - chosen.sizes.data());
        m_fps = size->framesPerSecond.front();
        return GetFormat(argument);
    }
    // TRY reports the same fields GetFormat would for the chosen size. sizeimage is computed
    // directly here because SizeImage reads the current format and not the proposed one.
    std::memset(&format->fmt, 0, sizeof format->fmt);
    format->fmt.pix.width = size->width;
    format->fmt.pix.height = size->height;
    format->fmt.pix.pixelformat = chosen.fourcc;
    format->fmt.pix.field = V4L2_FIELD_NONE;
    format->fmt.pix.bytesperline = chosen.compressed ? 0 : size->width * 2;
    format->fmt.pix.sizeimage = size->width * size->height * 2;
    format->fmt.pix.colorspace = V4L2_COLORSPACE_SRGB;
    return 0;
}

int CEmulatedCamera::GetParm(void* argument) {
    auto* parameters = static_cast<v4l2_streamparm*>(argument);
    if (parameters->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return Fail(EINVAL);
    std::memset(&parameters->parm, 0, sizeof parameters->parm);
    parameters->parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
    // Reported as a frame period: a rate of 30 gives timeperframe 1/30.
    parameters->parm.capture.timeperframe = {1, m_fps};
    return 0;
}

int CEmulatedCamera::SetParm(int fd, void* argument) {
    auto* parameters = static_cast<v4l2_streamparm*>(argument);
    if (parameters->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return Fail(EINVAL);
    // Claims the stream and refuses while streaming. The rate check below never sees a request
    // from a handle that lost the claim.
    if (!AcquirePrivileges(fd) || m_streaming) return Fail(EBUSY);
    const v4l2_fract wanted = parameters->parm.capture.timeperframe;
    const UvcFrameSize& size = m_formats[m_formatIndex].sizes[m_sizeIndex];
    // The period is turned into a rate: {1, 15} gives 15.0, and {1001, 30000} gives about 29.97,
    // which NearestFrameRate maps to one of the size's rates. A zero in either part keeps the
    // current rate and only reports it.
    if (wanted.numerator > 0 && wanted.denominator > 0) {
        m_fps = NearestFrameRate(size, static_cast<double>(wanted.denominator) / wanted.numerator);
    }
    return GetParm(argument);
}

// --- buffers and streaming -------------------------------------------------

void CEmulatedCamera::FreeBuffers() {
    // Each step is skipped when nothing is allocated, so the call can repeat. Clearing m_queued
    // and m_done together with m_buffers keeps every index in those lists within range.
    if (m_base) Real().munmap(m_base, m_total);
    if (m_memfd >= 0) Real().close(m_memfd);
    m_base = nullptr;
    m_memfd = -1;
    m_total = 0;
    m_buffers.clear();
    m_queued.clear();
    m_done.clear();
    ++m_generation;  // mappings of the old buffers stay valid but count no more
}

// Only MMAP memory is supported, and only for the owner while not streaming. Old buffers are
// always freed first, so the application must map again after every request.
int CEmulatedCamera::RequestBuffers(int fd, void* argument) {
    auto* request = static_cast<v4l2_requestbuffers*>(argument);
    if (request->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return Fail(EINVAL);
    if (request->memory != V4L2_MEMORY_MMAP) return Fail(EINVAL);
    if (!AcquirePrivileges(fd)) return Fail(EBUSY);
    if (m_streaming) return Fail(EBUSY);
    FreeBuffers();
    request->capabilities = V4L2_BUF_CAP_SUPPORTS_MMAP | V4L2_BUF_CAP_SUPPORTS_ORPHANED_BUFS;
    // A count of 0 frees the buffers and also releases ownership, which lets another handle claim
    // the stream.
    if (request->count == 0) {
        m_privileged = -1;  // uvcvideo lets go of the stream with its buffers
        return 0;
    }
    // The count is capped at 32 and the granted number is written back to request->count. Each
    // buffer takes a page-aligned stride of one memfd: at 320×240 the length is 153600, the stride
    // 155648, and the offsets are 0, 155648, 311296 and so on.
    const uint32_t count = std::min(request->count, kMaxBuffers);
    m_bufferLength = SizeImage();
    const size_t stride = PageAlign(m_bufferLength);
    m_memfd = memfd_create("velmora-uvc-buffers", MFD_CLOEXEC);
    if (m_memfd < 0) return -1;
    m_total = stride * count;
    if (ftruncate(m_memfd, static_cast<off_t>(m_total)) != 0) {
        FreeBuffers();
        return Fail(ENOMEM);
    }
    // The camera maps the whole memfd for itself so that Produce can write frames. Client maps of
    // the same pages, made with MAP_SHARED, see those writes.
    void* base = Real().mmap(nullptr, m_total, PROT_READ | PROT_WRITE, MAP_SHARED, m_memfd, 0);
    if (base == MAP_FAILED) {
        FreeBuffers();
        return Fail(ENOMEM);
    }
    m_base = static_cast<uint8_t*>(base);
    m_buffers.resize(count);
    for (uint32_t i = 0; i < count; ++i) m_buffers[i].offset = stride * i;
    request->count = count;
    return 0;
}

// Needs no ownership. MAPPED is set while a current-generation mapping exists, QUEUED while the
// buffer is queued or filling, and DONE once it is filled; bytesused is non-zero only for done
// buffers.
int CEmulatedCamera::QueryBuffer(void* argument) {
    auto* buffer = static_cast<v4l2_buffer*>(argument);
    if (buffer->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || buffer->index >= m_buffers.size())
        return Fail(EINVAL);
    const Buffer& own = m_buffers[buffer->index];
    const uint32_t index = buffer->index;
    std::memset(buffer, 0, sizeof *buffer);
    buffer->index = index;
    buffer->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer->memory = V4L2_MEMORY_MMAP;
    buffer->length = static_cast<uint32_t>(m_bufferLength);
    buffer->m.offset = static_cast<uint32_t>(own.offset);
    buffer->field = V4L2_FIELD_NONE;
    buffer->flags = kTimestampFlags | (own.mappings > 0 ? V4L2_BUF_FLAG_MAPPED : 0);
    if (own.state == BufferState::kQueued || own.state == BufferState::kFilling)
        buffer->flags |= V4L2_BUF_FLAG_QUEUED;
    if (own.state == BufferState::kDone) buffer->flags |= V4L2_BUF_FLAG_DONE;
    buffer->bytesused = own.state == BufferState::kDone ? own.bytesUsed : 0;
    return 0;
}

// Only the owner may queue, and only a buffer in the dequeued state; queuing a queued or filling
// buffer gives EINVAL. Buffers join the back of a FIFO that the producer takes from the front.
int CEmulatedCamera::QueueBuffer(int fd, void* argument) {
    auto* buffer = static_cast<v4l2_buffer*>(argument);
    if (!HasPrivileges(fd)) return Fail(EBUSY);
    if (buffer->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || buffer->memory != V4L2_MEMORY_MMAP ||
        buffer->index >= m_buffers.size()) {
        return Fail(EINVAL);
    }
    Buffer& own = m_buffers[buffer->index];
    if (own.state != BufferState::kDequeued) return Fail(EINVAL);
    own.state = BufferState::kQueued;
    m_queued.push_back(buffer->index);
    buffer->flags = (buffer->flags & ~V4L2_BUF_FLAG_DONE) | V4L2_BUF_FLAG_QUEUED | kTimestampFlags;
    m_changed.notify_all();
    return 0;
}

// Every wakeup re-checks in order: an unplug gives ENODEV, a stopped stream gives EINVAL, and a
// done buffer ends the wait. A nonblocking handle gets EAGAIN instead of waiting. The wait
// releases the mutex so the producer can deliver.
int CEmulatedCamera::DequeueBuffer(int fd, const Handle& handle, void* argument,
                                   std::unique_lock<std::mutex>& lock) {
    auto* buffer = static_cast<v4l2_buffer*>(argument);
    if (!HasPrivileges(fd)) return Fail(EBUSY);
    if (buffer->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || buffer->memory != V4L2_MEMORY_MMAP)
        return Fail(EINVAL);
    while (true) {
        if (!m_plugged) return Fail(ENODEV);
        if (!m_streaming) return Fail(EINVAL);
        if (!m_done.empty()) break;
        if (handle.nonblocking) return Fail(EAGAIN);
        m_changed.wait(lock);
    }
    const size_t index = m_done.front();
    m_done.pop_front();
    uint64_t one = 0;
    // Takes one from the semaphore eventfd, matching the one Signal added for this buffer, so poll
    // stops showing POLLIN once the done list is empty. The eventfd is nonblocking, so the read
    // never waits.
    [[maybe_unused]] ssize_t taken = read(fd, &one, sizeof one);
    Buffer& own = m_buffers[index];
    own.state = BufferState::kDequeued;
    std::memset(buffer, 0, sizeof *buffer);
    buffer->index = static_cast<uint32_t>(index);
    buffer->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer->memory = V4L2_MEMORY_MMAP;
    buffer->bytesused = own.bytesUsed;
    buffer->length = static_cast<uint32_t>(m_bufferLength);
    buffer->m.offset = static_cast<uint32_t>(own.offset);
    buffer->field = V4L2_FIELD_NONE;
    // own.flags was cleared by the producer, so the flags the caller sees come from the fixed
    // timestamp flags and the mapping state.
    buffer->flags = own.flags | kTimestampFlags | (own.mappings > 0 ? V4L2_BUF_FLAG_MAPPED : 0);
    buffer->sequence = own.sequence;
    buffer->timestamp = own.timestamp;
    return 0;
}

// Needs buffers from REQBUFS, and a second STREAMON is a no-op. The current generation is handed
// to the producer, so a later FreeBuffers makes it stop on its own.
int CEmulatedCamera::StreamOn(int fd, void* argument) {
    if (*static_cast<int*>(argument) != V4L2_BUF_TYPE_VIDEO_CAPTURE) return Fail(EINVAL);
    if (!HasPrivileges(fd)) return Fail(EBUSY);
    if (m_buffers.empty()) return Fail(EINVAL);
    if (m_streaming) return 0;
    m_streaming = true;
    m_sequence = 0;
    m_stopProducer = false;
    const uint64_t generation = m_generation;
    if (m_producer.joinable()) return 0;  // joined by StreamOff; never two at once
    m_producer = std::thread([this, generation] { Produce(generation); });
    return 0;
}

// Join must run with the mutex released, because Produce needs the mutex to see m_stopProducer and
// return. The thread is moved out first so no other caller can join it too. When this returns the
// lock is held again, but other threads may have changed state in between.
void CEmulatedCamera::StopProducer(std::unique_lock<std::mutex>& lock) {
    m_streaming = false;
    m_stopProducer = true;
    m_changed.notify_all();
    if (m_producer.joinable()) {
        std::thread producer = std::move(m_producer);
        lock.unlock();
        producer.join();
        lock.lock();
    }
}

// Buffers stay allocated and mapped, and ownership is kept; only the queues are emptied.
int CEmulatedCamera::StreamOff(int fd, void* argument, std::unique_lock<std::mutex>& lock) {
    if (*static_cast<int*>(argument) != V4L2_BUF_TYPE_VIDEO_CAPTURE) return Fail(EINVAL);
    if (!HasPrivileges(fd)) return Fail(EBUSY);
    StopProducer(lock);
    // Every buffer goes back to the application, filled or not.
    for (Buffer& buffer : m_buffers) buffer.state = BufferState::kDequeued;
    // Reads the eventfd once for each undelivered done buffer, which brings its counter back to
    // zero so poll no longer shows a frame.
    for (size_t i = 0; i < m_done.size(); ++i) {
        uint64_t one = 0;
        [[maybe_unused]] ssize_t taken = read(fd, &one, sizeof one);
    }
    m_queued.clear();
    m_done.clear();
    return 0;
}

// Adds count to the owner's eventfd counter, which is what makes poll report it readable. Without
// an owner nothing is signalled.
void CEmulatedCamera::Signal(int count) {
    if (m_privileged < 0) return;
    const uint64_t value = static_cast<uint64_t>(count);
    [[maybe_unused]] ssize_t written = write(m_privileged, &value, sizeof value);
}

// Format, size and rate are copied while locked, so later S_FMT calls do not affect a running
// stream. The interval is 1,000,000 / fps microseconds, so 30 fps gives 33333 µs; a rate of 0 is
// treated as 1.
void CEmulatedCamera::Produce(uint64_t generation) {
    const long long cpuStart = ThreadCpuNanoseconds();
    std::unique_lock lock(m_mutex);
    const UvcFormat format = m_formats[m_formatIndex];
    const UvcFrameSize size = format.sizes[m_sizeIndex];
    const auto interval = std::chrono::microseconds(1000000 / std::max<uint32_t>(1, m_fps));
    lock.unlock();
    // Made before the first frame, as a camera needs a moment to start.
    const FramePayload payload = m_scene->Frame(format.fourcc, size.width, size.height);
    lock.lock();
    auto next = std::chrono::steady_clock::now() + interval;
    while (true) {
        // Returns when a stop is requested or the deadline passes. Any other notification loops
        // back through the deadline check two lines below.
        m_changed.wait_until(lock, next, [&] { return m_stopProducer; });
        // A new generation means the buffers were freed or replaced, and this thread's indices no
        // longer apply.
        if (m_stopProducer || !m_plugged || generation != m_generation) break;
        if (std::chrono::steady_clock::now() < next) continue;
        // The deadline moves forward one interval at a time. If it is already in the past, it
        // restarts one interval from now instead of firing a burst to catch up: at 33 ms per
        // frame, a 100 ms stall costs frames and does not produce three at once.
        next += interval;
        if (next < std::chrono::steady_clock::now())
            next = std::chrono::steady_clock::now() + interval;
        // The sequence also advances for dropped frames, so gaps in buffer sequences show where
        // frames were lost.
        const uint32_t sequence = m_sequence++;
        // Without a queued buffer the frame is dropped, as on the wire.
        if (m_queued.empty()) continue;
        const size_t index = m_queued.front();
        m_queued.pop_front();
        Buffer& buffer = m_buffers[index];
        buffer.state = BufferState::kFilling;
        uint8_t* target = m_base + buffer.offset;
        size_t bytes = std::min(payload->size(), m_bufferLength);
        // Every tornEvery-th delivered frame, counting this one, is cut to two-fifths: with
        // tornEvery 3, frames 3, 6 and 9 are torn, and a 50000-byte JPEG keeps 20000 bytes. Only
        // compressed formats are torn.
        const bool torn = format.compressed && m_options.tornEvery > 0 &&
                          (m_framesDelivered + 1) % m_options.tornEvery == 0;
        // A frame cut off mid-scan: the bus lost the rest of it.
        if (torn) bytes = bytes * 2 / 5;
        // The copy runs without the lock so ioctls are not held up. The filling state keeps the
        // buffer out of both lists meanwhile, and stop and generation are checked again once the
        // lock is retaken.
        lock.unlock();
        std::memcpy(target, payload->data(), bytes);
        lock.lock();
        if (m_stopProducer || generation != m_generation) break;
        buffer.bytesUsed = static_cast<uint32_t>(bytes);
        buffer.sequence = sequence;
        buffer.flags = 0;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        // Monotonic time, with nanoseconds turned into the microseconds timeval holds, to match
        // the MONOTONIC flag.
        buffer.timestamp = {now.tv_sec, now.tv_nsec / 1000};
        buffer.state = BufferState::kDone;
        m_done.push_back(index);
        ++m_framesDelivered;
        // One eventfd increment per done buffer, matched by the single read in DequeueBuffer.
        Signal(1);
        m_changed.notify_all();
        // With unplugAfter set to 10, the camera unplugs itself right after the tenth delivered
        // frame. The producer then stops, and a later Close or reset joins it.
        if (m_options.unplugAfter > 0 && m_framesDelivered >= m_options.unplugAfter) {
            UnplugLocked();
            break;
        }
    }
    m_cpuNanoseconds += ThreadCpuNanoseconds() - cpuStart;
}

// The caller holds the mutex, and a second call does nothing. The producer is told to stop but is
// not joined here.
void CEmulatedCamera::UnplugLocked() {
    if (!m_plugged) return;
    m_plugged = false;
    m_stopProducer = true;
    m_sysfs.Unplug();
    // Pollers wake up to find the device gone.
    for (const auto& entry : m_handles) {
        const uint64_t value = 1;
        [[maybe_unused]] ssize_t written = write(entry.first, &value, sizeof value);
    }
    m_changed.notify_all();
}

// --- mmap ------------------------------------------------------------------

void* CEmulatedCamera::Mmap(void* address, size_t length, int protection, int flags, int fd,
                            off_t offset) {
    // Only the video node maps, only with MAP_SHARED, and only at an offset where a buffer starts,
    // with a length no greater than the page-aligned buffer length. The offset picks the buffer
    // index.
    std::lock_guard lock(m_mutex);
    auto it = m_handles.find(fd);
    if (it == m_handles.end()) {
        errno = EBADF;
        return MAP_FAILED;
    }
    if (!m_plugged) {
        errno = ENODEV;
        return MAP_FAILED;
    }
    // videobuf2 maps whole buffers only, shared, at the offset QUERYBUF gave.
    size_t index = m_buffers.size();
    for (size_t i = 0; i < m_buffers.size(); ++i) {
        if (static_cast<off_t>(m_buffers[i].offset) == offset) index = i;
    }
    if (it->second.metadata || index == m_buffers.size() || !(flags & MAP_SHARED) || length == 0 ||
        length > PageAlign(m_bufferLength)) {
        errno = EINVAL;
        return MAP_FAILED;
    }
    // Maps the same memfd range the camera writes, so the client sees frames without copies.
    // Address, protection and flags are passed through as given.
    void* mapped = Real().mmap(address, length, protection, flags, m_memfd, offset);
    if (mapped == MAP_FAILED) return MAP_FAILED;
    ++m_buffers[index].mappings;
    // The generation is stored so that ForgetMapping can tell mappings of freed buffers from
    // current ones.
    m_mappings.push_back({mapped, length, index, m_generation});
    m_mappingCount.fetch_add(1, std::memory_order_relaxed);
    return mapped;
}

// Matches only the exact address and length Mmap returned; an unmap of part of a mapping leaves
// the record. Records of an older generation are dropped without touching any buffer count, and an
// unknown address is ignored.
void CEmulatedCamera::ForgetMapping(void* address, size_t length) {
    std::lock_guard lock(m_mutex);
    for (auto it = m_mappings.begin(); it != m_mappings.end(); ++it) {
        if (it->address != address || it->length != length) continue;
        if (it->generation == m_generation && it->buffer < m_buffers.size())
            --m_buffers[it->buffer].mappings;
        m_mappings.erase(it);
        m_mappingCount.fetch_sub(1, std::memory_order_relaxed);
        return;
    }
}

// --- poll ------------------------------------------------------------------

int CEmulatedCamera::Poll(pollfd* fds, nfds_t count, int timeoutMs) {
    // What videobuf2 answers at once: a gone device, or a queue that is not
    // streaming, is an error to wait on.
    auto immediate = [&](const pollfd& entry) -> short {
        // Descriptors that are not the camera's get 0 and keep whatever the real poll reports. An
        // unplugged camera gives POLLERR, POLLHUP and POLLPRI. A metadata handle, a stopped
        // stream, or a handle that does not own the stream gives POLLERR.
        auto it = m_handles.find(entry.fd);
        if (it == m_handles.end()) return 0;
        if (!m_plugged) return POLLERR | POLLHUP | POLLPRI;
        if (it->second.metadata || !m_streaming || m_privileged != entry.fd) return POLLERR;
        return 0;
    };
    std::vector<short> now(count, 0);
    bool any = false;
    {
        std::lock_guard lock(m_mutex);
        for (nfds_t i = 0; i < count; ++i) any |= (now[i] = immediate(fds[i])) != 0;
    }
    // If any entry already has an answer, the real poll runs with timeout 0 and does not wait. It
    // runs without the mutex so the producer can signal during the wait.
    int ready = Real().poll(fds, count, any ? 0 : timeoutMs);
    if (ready < 0) return ready;
    std::lock_guard lock(m_mutex);
    ready = 0;
    for (nfds_t i = 0; i < count; ++i) {
        // Camera entries are worked out again after the wait, and an error from before or after
        // replaces what the kernel reported. Otherwise eventfd readability becomes POLLIN or
        // POLLRDNORM, limited to what the caller asked for. The result counts every entry with a
        // non-zero revents.
        if (m_handles.count(fds[i].fd)) {
            const short after = immediate(fds[i]);
            if (now[i] || after) {
                fds[i].revents = static_cast<short>(now[i] | after);
            } else if (fds[i].revents & POLLIN) {
                fds[i].revents = static_cast<short>(fds[i].events & (POLLIN | POLLRDNORM));
            }
        }
        if (fds[i].revents) ++ready;
    }
    return ready;
}

// --- controls ----------------------------------------------------------------

UvcControl* CEmulatedCamera::FindControl(uint32_t id) {
    // A linear search that returns a mutable pointer into m_controls, or nullptr for an unknown
    // id.
    for (UvcControl& control : m_controls) {
        if (control.id == id) return &control;
    }
    return nullptr;
}

// Manual exposure is inactive unless exposure auto is set to manual, and manual focus is inactive
// while focus auto is non-zero. Every other control, or a control whose master is absent, is
// active.
bool CEmulatedCamera::IsInactive(const UvcControl& control) const {
    // A manual value is ignored while its automatic mode is on.
    for (const UvcControl& master : m_controls) {
        if (control.id == V4L2_CID_EXPOSURE_ABSOLUTE && master.id == V4L2_CID_EXPOSURE_AUTO)
            return master.value != V4L2_EXPOSURE_MANUAL;
        if (control.id == V4L2_CID_FOCUS_ABSOLUTE && master.id == V4L2_CID_FOCUS_AUTO)
            return master.value != 0;
    }
    return false;
}

int32_t CEmulatedCamera::ReadControl(const UvcControl& control) const {
    // While automatic exposure runs, reads report the fixed automatic value and not the stored
    // manual one.
    if (control.id == V4L2_CID_EXPOSURE_ABSOLUTE && IsInactive(control)) return kAutoExposureValue;
    return control.value;
}

int CEmulatedCamera::QueryControl(void* argument, bool extended) {
    uint32_t id = extended ? static_cast<v4l2_query_ext_ctrl*>(argument)->id
                           : static_cast<v4l2_queryctrl*>(argument)->id;
    // With a NEXT flag the answer is the smallest id above the given one, whatever the table
    // order. Starting from 0 therefore walks all controls in ascending id, and EINVAL after the
    // last one ends the walk.
    const bool next = id & (V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND);
    id &= ~(V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND);
    const UvcControl* found = nullptr;
    for (const UvcControl& control : m_controls) {
        if (next ? control.id > id && (!found || control.id < found->id) : control.id == id)
            found = &control;
    }
    if (!found) return Fail(EINVAL);
    // Worked out at query time, so it follows the current value of the auto control.
    const uint32_t flags = IsInactive(*found) ? V4L2_CTRL_FLAG_INACTIVE : 0;
    if (extended) {
        auto* query = static_cast<v4l2_query_ext_ctrl*>(argument);
        std::memset(query, 0, sizeof *query);
        query->id = found->id;
        query->type = found->type;
        CopyName(query->name, sizeof query->name, found->name);
        query->minimum = found->minimum;
        query->maximum = found->maximum;
        query->step = static_cast<uint64_t>(found->step);
        query->default_value = found->defaultValue;
        query->flags = flags;
        query->elem_size = sizeof(int32_t);
        query->elems = 1;
        return 0;
    }
    auto* query = static_cast<v4l2_queryctrl*>(argument);
    std::memset(query, 0, sizeof *query);
    query->id = found->id;
    query->type = found->type;
    CopyName(query->name, sizeof query->name, found->name);
    query->minimum = found->minimum;
    query->maximum = found->maximum;
    query->step = found->step;
    query->default_value = found->defaultValue;
    query->flags = flags;
    return 0;
}

int CEmulatedCamera::QueryMenu(void* argument) {
    auto* item = static_cast<v4l2_querymenu*>(argument);
    const UvcControl* control = FindControl(item->id);
    // The index must lie within the control's minimum and maximum, within the menu, and name a
    // non-empty entry. Empty names mark entries the camera lacks, and their EINVAL tells
    // enumerators to skip them.
    if (!control || control->type != V4L2_CTRL_TYPE_MENU) return Fail(EINVAL);
    if (item->index < static_cast<uint32_t>(control->minimum) ||
        item->index > static_cast<uint32_t>(control->maximum) ||
        item->index >= control->menu.size() || control->menu[item->index].empty()) {
        return Fail(EINVAL);
    }
    const uint32_t id = item->id;
    const uint32_t index = item->index;
    std::memset(item, 0, sizeof *item);
    item->id = id;
    item->index = index;
    CopyName(item->name, sizeof item->name, control->menu[index]);
    return 0;
}

int CEmulatedCamera::GetControl(void* argument) {
    auto* control = static_cast<v4l2_control*>(argument);
    const UvcControl* found = FindControl(control->id);
    if (!found) return Fail(EINVAL);
    // Reads go through ReadControl, so an inactive exposure reports the automatic value.
    control->value = ReadControl(*found);
    return 0;
}

// Returns an errno value and not -1, so callers can record error_idx. The value is in and out: it
// comes back as adjusted. Menu values outside the range give ERANGE, and unsupported entries give
// EINVAL. Boolean values become 0 or 1.
int CEmulatedCamera::WriteControl(uint32_t id, int32_t& value, bool apply) {
    UvcControl* control = FindControl(id);
    if (!control) return EINVAL;
    switch (control->type) {
        case V4L2_CTRL_TYPE_MENU:
            if (value < control->minimum || value > control->maximum) return ERANGE;
            if (static_cast<size_t>(value) >= control->menu.size() ||
                control->menu[static_cast<size_t>(value)].empty()) {
                return EINVAL;  // an entry the camera does not support
            }
            break;
        case V4L2_CTRL_TYPE_BOOLEAN:
            value = value ? 1 : 0;
            break;
        default: {
            // uvcvideo rounds to the nearest step and clamps to the range.
            const int64_t step = std::max(1, control->step);
            int64_t offset = static_cast<int64_t>(value) - control->minimum;
            offset = (offset + (offset >= 0 ? step / 2 : -step / 2)) / step * step;
            value = static_cast<int32_t>(
                std::clamp<int64_t>(control->minimum + offset, control->minimum, control->maximum));
            break;
        }
    }
    // The camera stalls a manual value while its automatic mode runs
    // ("wrong state"), which uvcvideo reports as EACCES.
    if (IsInactive(*control)) return EACCES;
    // TRY runs the same checks and adjustment without storing. An inactive control still fails
    // with EACCES before this point.
    if (apply) control->value = value;
    return 0;
}

int CEmulatedCamera::SetControl(void* argument) {
    auto* control = static_cast<v4l2_control*>(argument);
    int32_t value = control->value;
    // The adjusted value is written back, so the caller sees what was stored, for example 30 when
    // it asked for 27.
    if (const int error = WriteControl(control->id, value, true)) return Fail(error);
    control->value = value;
    return 0;
}

int CEmulatedCamera::ExtendedControls(unsigned long request, void* argument) {
    auto* controls = static_cast<v4l2_ext_controls*>(argument);
    // Controls are handled in order, and the first failure stops the loop and records its index.
    // Under S_EXT_CTRLS, controls before the failing one stay applied. TRY only checks and
    // adjusts.
    if (controls->count > 0 && !controls->controls) return Fail(EFAULT);
    for (uint32_t i = 0; i < controls->count; ++i) {
        v4l2_ext_control& control = controls->controls[i];
        if (request == VIDIOC_G_EXT_CTRLS) {
            const UvcControl* found = FindControl(control.id);
            if (!found) {
                controls->error_idx = i;
                return Fail(EINVAL);
            }
            control.value = ReadControl(*found);
            continue;
        }
        int32_t value = control.value;
        if (const int error = WriteControl(control.id, value, request == VIDIOC_S_EXT_CTRLS)) {
            controls->error_idx = i;
            return Fail(error);
        }
        control.value = value;
    }
    return 0;
}

// --- the test's hand on the camera -----------------------------------------

long long CEmulatedCamera::Control(const std::string& command) {
    // "frames" counts delivered frames. "cpu-ns" holds producer CPU time, added only when a
    // producer thread ends, so a running stream is not yet included.
    std::unique_lock lock(m_mutex);
    if (command == "unplug") {
        UnplugLocked();
        return 0;
    }
    if (command == "frames") return m_framesDelivered;
    if (command == "cpu-ns") return m_cpuNanoseconds.load();
    if (command.rfind("reset", 0) == 0) {
        // Reset is refused while any handle is open. Otherwise it joins a leftover producer, frees
        // the buffers, releases ownership and reconfigures from the text that follows.
        if (!m_handles.empty()) return -1;
        if (m_producer.joinable()) StopProducer(lock);
        FreeBuffers();
        m_privileged = -1;
        // Skips "reset" and one separator character, so "reset a=b" gives "a=b", and "reset" alone
        // gives an empty option string.
        const std::string options = command.size() > 6 ? command.substr(6) : "";
        return Configure(options) ? 0 : -1;
    }
    return -1;
}

}  // namespace velmora::emulated
