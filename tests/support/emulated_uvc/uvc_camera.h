#pragma once

#include <poll.h>
#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "uvc_frames.h"
#include "uvc_model.h"
#include "uvc_sysfs.h"

namespace velmora::emulated {

// The functions of the C library (or of whatever comes after this library in
// the lookup order) that the emulation itself calls.
struct RealCalls {
    int (*close)(int) = nullptr;
    void* (*mmap)(void*, size_t, int, int, int, off_t) = nullptr;
    int (*munmap)(void*, size_t) = nullptr;
    int (*poll)(pollfd*, nfds_t, int) = nullptr;
};
const RealCalls& Real();

// One emulated UVC camera: its two device nodes, the sysfs entries, the
// streaming queue and the controls, answering the system calls a V4L2
// program makes the way uvcvideo and videobuf2 answer them. A descriptor it
// hands out is a real eventfd whose count is the number of filled buffers,
// so poll() and select() wait on it like on the device.
//
// Every call answers like the system call: -1 with errno on failure.
class CEmulatedCamera {
public:
    // The camera of this process, set up from $VELMORA_EMULATED_UVC on first use.
    static CEmulatedCamera& Instance();
    // The camera when it was made already: descriptors exist only after that.
    static CEmulatedCamera* IfCreated();

    std::optional<std::string> RedirectPath(const char* path) const {
        return m_sysfs.Redirect(path);
    }
    // True for /dev/videoN of the capture and the metadata node.
    bool IsNodePath(const char* path) const;
    bool IsPlugged();
    bool IsHandle(int fd);
    bool HasMappings() const { return m_mappingCount.load(std::memory_order_relaxed) > 0; }

    int Open(const char* path, int flags);
    int Close(int fd);
    int Ioctl(int fd, unsigned long request, void* argument);
    void* Mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset);
    void ForgetMapping(void* address, size_t length);
    // poll() over a set holding at least one of our descriptors.
    int Poll(pollfd* fds, nfds_t count, int timeoutMs);

    // "reset OPTIONS" (only with no descriptor open), "unplug", "frames"
    // (the number delivered), "cpu-ns" (the emulation's own CPU time).
    long long Control(const std::string& command);

private:
    struct Handle {
        bool metadata = false;
        bool nonblocking = false;
    };
    enum class BufferState { kDequeued, kQueued, kFilling, kDone };
    struct Buffer {
        size_t offset = 0;
        uint32_t bytesUsed = 0;
        uint32_t sequence = 0;
        uint32_t flags = 0;
        timeval timestamp{};
        BufferState state = BufferState::kDequeued;
        int mappings = 0;
    };
    struct Mapping {
        void* address;
        size_t length;
        size_t buffer;
        uint64_t generation;
    };

    CEmulatedCamera();
    bool Configure(const std::string& optionText);
    int Fail(int error) const;

    int QueryCap(const Handle& handle, void* argument);
    int EnumFormat(void* argument);
    int EnumFrameSizes(void* argument);
    int EnumFrameIntervals(void* argument);
    int GetFormat(void* argument);
    int SetFormat(int fd, void* argument, bool apply);
    int GetParm(void* argument);
    int SetParm(int fd, void* argument);
    int RequestBuffers(int fd, void* argument);
    int QueryBuffer(void* argument);
    int QueueBuffer(int fd, void* argument);
    int DequeueBuffer(int fd, const Handle& handle, void* argument,
                      std::unique_lock<std::mutex>& lock);
    int StreamOn(int fd, void* argument);
    int StreamOff(int fd, void* argument, std::unique_lock<std::mutex>& lock);
    int QueryControl(void* argument, bool extended);
    int QueryMenu(void* argument);
    int GetControl(void* argument);
    int SetControl(void* argument);
    int ExtendedControls(unsigned long request, void* argument);

    bool AcquirePrivileges(int fd);
    bool HasPrivileges(int fd) const;
    UvcControl* FindControl(uint32_t id);
    bool IsInactive(const UvcControl& control) const;
    int32_t ReadControl(const UvcControl& control) const;
    int WriteControl(uint32_t id, int32_t& value, bool apply);
    uint32_t SizeImage() const;
    void FreeBuffers();
    // Stops the producer; the lock is released while it is joined.
    void StopProducer(std::unique_lock<std::mutex>& lock);
    void Produce(uint64_t generation);
    void UnplugLocked();
    void Signal(int count);

    // The process-wide lock of the emulated device: guards everything below
    // except the atomics.
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;

    UvcOptions m_options;
    std::vector<UvcFormat> m_formats;
    std::vector<UvcControl> m_controls;
    CUvcSysfs m_sysfs;
    bool m_plugged = false;
    size_t m_formatIndex = 0;
    size_t m_sizeIndex = 0;
    uint32_t m_fps = 0;

    std::map<int, Handle> m_handles;
    // Which descriptors are ours, readable without the lock: close() and
    // ioctl() of the whole process ask, also from inside the emulation.
    static constexpr int kMaxDescriptor = 65536;
    std::unique_ptr<std::atomic<bool>[]> m_isHandle { new std::atomic<bool>[kMaxDescriptor] {} };
    std::atomic<int> m_handleCount{0};
    int m_privileged = -1;  // the descriptor holding the stream, -1 none

    std::vector<Buffer> m_buffers;
    size_t m_bufferLength = 0;
    int m_memfd = -1;
    uint8_t* m_base = nullptr;
    size_t m_total = 0;
    uint64_t m_generation = 0;  // raised whenever the buffers are freed
    bool m_streaming = false;
    std::deque<size_t> m_queued;
    std::deque<size_t> m_done;
    uint32_t m_sequence = 0;
    std::vector<Mapping> m_mappings;
    std::atomic<int> m_mappingCount{0};

    std::thread m_producer;
    bool m_stopProducer = false;
    long long m_framesDelivered = 0;
    std::atomic<long long> m_cpuNanoseconds{0};
    // Only the producer thread uses the scene frames; one producer runs at a time.
    std::unique_ptr<CSceneFrames> m_scene;
};

}  // namespace velmora::emulated
