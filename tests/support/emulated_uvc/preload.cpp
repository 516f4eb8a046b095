// The system calls a V4L2 program makes on a camera, answered by the emulated
// camera when they name its device nodes, its descriptors or its sysfs
// entries, and passed on unchanged otherwise. libv4l2 issues its calls
// through syscall(), the rest of a program through the C library's
// wrappers, so both are caught.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <stdarg.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "uvc_camera.h"

using velmora::emulated::CEmulatedCamera;

// Gives each interposer C linkage and default visibility, so that when this library is preloaded
// the dynamic linker binds the program's calls to these definitions before the C library's.
#define VELMORA_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Finds the definition of a symbol that comes after this library in the lookup order (RTLD_NEXT),
// which is the one the program would have called without the preload. Each wrapper keeps the
// result in a function-local static, so the lookup runs once per wrapper.
template <typename Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// Compares the first 22 characters, the length of "/sys/class/video4linux", so every path beneath
// that directory matches. A null path never matches.
bool IsSysfsPath(const char* path) {
    return path && std::strncmp(path, "/sys/class/video4linux", 22) == 0;
}
// Checks only the 10-character "/dev/video" prefix. IsEmulatedNode then checks whether the number
// after it is one of the camera's nodes.
bool IsDevicePath(const char* path) { return path && std::strncmp(path, "/dev/video", 10) == 0; }

// Runs the call on the path inside the emulated sysfs tree when the path
// names the camera's class entries, on the path itself otherwise. Only
// those paths bring the camera up, so its own set-up (which writes files)
// never comes back here.
template <typename Call>
auto OnPath(const char* path, Call call) {
    if (IsSysfsPath(path)) {
        // This calls Instance(), so a sysfs lookup is what first creates the camera. If
        // RedirectPath finds no emulated counterpart, control falls through to the unchanged path
        // and the real sysfs answers.
        if (std::optional<std::string> redirected = CEmulatedCamera::Instance().RedirectPath(path))
            return call(redirected->c_str());
    }
    return call(path);
}

// Uses IfCreated rather than Instance, so calls on ordinary descriptors never construct the
// camera. The camera is returned only when it exists and owns this descriptor; a negative fd, such
// as the -1 of an anonymous mmap, is never routed to it.
CEmulatedCamera* CameraForFd(int fd) {
    CEmulatedCamera* camera = CEmulatedCamera::IfCreated();
    return camera && fd >= 0 && camera->IsHandle(fd) ? camera : nullptr;
}

// Without a created camera no descriptor can be emulated. A single emulated entry is enough to
// send the whole set to the camera's Poll, which still waits on the real descriptors.
bool AnyEmulated(const pollfd* fds, nfds_t count) {
    CEmulatedCamera* camera = CEmulatedCamera::IfCreated();
    if (!camera) return false;
    for (nfds_t i = 0; i < count; ++i) {
        if (camera->IsHandle(fds[i].fd)) return true;
    }
    return false;
}

// A device node as stat() shows it: a character device of major 81.
int StatNode(const char* path, struct stat* buffer) {
    // While unplugged the node behaves as if it were absent: ENOENT and -1, as with a failed stat
    // on a path that does not exist.
    CEmulatedCamera& camera = CEmulatedCamera::Instance();
    if (!camera.IsPlugged()) {
        errno = ENOENT;
        return -1;
    }
    std::memset(buffer, 0, sizeof *buffer);
    buffer->st_mode = S_IFCHR | 0660;
    buffer->st_nlink = 1;
    // atoi reads the digits after "/dev/video", so "/dev/video2" gets makedev(81, 2). Callers
    // reach this only after IsEmulatedNode has accepted the path, so the suffix is a plain number.
    buffer->st_rdev = makedev(81, static_cast<unsigned>(std::atoi(path + 10)));
    buffer->st_blksize = 4096;
    return 0;
}

// The cheap prefix test comes first, so paths that are not under /dev/video never call Instance()
// and never create the camera.
bool IsEmulatedNode(const char* path) {
    return IsDevicePath(path) && CEmulatedCamera::Instance().IsNodePath(path);
}

// Emulated nodes get a camera handle, and the mode is not used there. Every other path goes
// through OnPath, so sysfs paths are redirected before the C library opens them.
int OpenPath(const char* path, int flags, mode_t mode, int (*next)(const char*, int, ...)) {
    if (IsEmulatedNode(path)) return CEmulatedCamera::Instance().Open(path, flags);
    return OnPath(path, [&](const char* p) { return next(p, flags, mode); });
}

// A mode argument is present in the variadic list only when O_CREAT or O_TMPFILE asks for one, so
// it is read only then. Variadic promotion passes it as int, which is why it is read as int and
// then narrowed.
mode_t ModeArgument(int flags, va_list arguments) {
    return (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

}  // namespace

// --- descriptors -------------------------------------------------------------

VELMORA_EXPORT int open(const char* path, int flags, ...) {
    // The mode is taken out of the variadic list before dispatch because OpenPath receives a plain
    // value and not a va_list.
    static auto next = Next<int (*)(const char*, int, ...)>("open");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeArgument(flags, arguments);
    va_end(arguments);
    return OpenPath(path, flags, mode, next);
}

VELMORA_EXPORT int open64(const char* path, int flags, ...) {
    static auto next = Next<int (*)(const char*, int, ...)>("open64");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeArgument(flags, arguments);
    va_end(arguments);
    return OpenPath(path, flags, mode, next);
}

// The fortified entry point takes no mode, so 0 is passed on. It is resolved to the plain "open"
// so the forwarded call needs no fortify arguments.
VELMORA_EXPORT int __open_2(const char* path, int flags) {
    static auto next = Next<int (*)(const char*, int, ...)>("open");
    return OpenPath(path, flags, 0, next);
}

VELMORA_EXPORT int __open64_2(const char* path, int flags) {
    static auto next = Next<int (*)(const char*, int, ...)>("open64");
    return OpenPath(path, flags, 0, next);
}

// The emulated-node test looks only at the path text, so a relative path resolved against
// directory never matches. Only absolute "/dev/video" paths reach the camera.
VELMORA_EXPORT int openat(int directory, const char* path, int flags, ...) {
    static auto next = Next<int (*)(int, const char*, int, ...)>("openat");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeArgument(flags, arguments);
    va_end(arguments);
    if (IsEmulatedNode(path)) return CEmulatedCamera::Instance().Open(path, flags);
    return OnPath(path, [&](const char* p) { return next(directory, p, flags, mode); });
}

VELMORA_EXPORT int openat64(int directory, const char* path, int flags, ...) {
    static auto next = Next<int (*)(int, const char*, int, ...)>("openat64");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeArgument(flags, arguments);
    va_end(arguments);
    if (IsEmulatedNode(path)) return CEmulatedCamera::Instance().Open(path, flags);
    return OnPath(path, [&](const char* p) { return next(directory, p, flags, mode); });
}

// Camera handles are closed by the camera, which drops its bookkeeping and then closes the
// underlying eventfd itself.
VELMORA_EXPORT int close(int fd) {
    if (CEmulatedCamera* camera = CameraForFd(fd)) return camera->Close(fd);
    static auto next = Next<int (*)(int)>("close");
    return next(fd);
}

// Exactly one pointer-sized argument is read after the request, which is what every V4L2 request
// passes. The same value is forwarded unchanged to the real ioctl.
VELMORA_EXPORT int ioctl(int fd, unsigned long request, ...) {
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    if (CEmulatedCamera* camera = CameraForFd(fd)) return camera->Ioctl(fd, request, argument);
    static auto next = Next<int (*)(int, unsigned long, ...)>("ioctl");
    return next(fd, request, argument);
}

// The choice is made by descriptor alone; the camera then decides from the offset which buffer is
// meant.
VELMORA_EXPORT void* mmap(void* address, size_t length, int protection, int flags, int fd,
                          off_t offset) {
    if (CEmulatedCamera* camera = CameraForFd(fd))
        return camera->Mmap(address, length, protection, flags, fd, offset);
    static auto next = Next<void* (*)(void*, size_t, int, int, int, off_t)>("mmap");
    return next(address, length, protection, flags, fd, offset);
}

// Forwards to the interposed mmap above and not to the C library's mmap64, so both names pass
// through the same camera check.
VELMORA_EXPORT void* mmap64(void* address, size_t length, int protection, int flags, int fd,
                            off_t offset) {
    return mmap(address, length, protection, flags, fd, offset);
}

// Every unmap still reaches the real munmap, because camera buffers are real shared mappings of
// its memfd. The camera only drops its record, and skips even that when it reports no mappings.
VELMORA_EXPORT int munmap(void* address, size_t length) {
    CEmulatedCamera* camera = CEmulatedCamera::IfCreated();
    if (camera && camera->HasMappings()) camera->ForgetMapping(address, length);
    static auto next = Next<int (*)(void*, size_t)>("munmap");
    return next(address, length);
}

// --- waiting -----------------------------------------------------------------

// The C library declares poll()'s set as written only, so reading the
// caller's requests here looks like a read of uninitialised memory to GCC.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

VELMORA_EXPORT int poll(pollfd* fds, nfds_t count, int timeoutMs) {
    // IfCreated() is non-null here because AnyEmulated returns true only when a camera exists.
    if (AnyEmulated(fds, count)) return CEmulatedCamera::IfCreated()->Poll(fds, count, timeoutMs);
    static auto next = Next<int (*)(pollfd*, nfds_t, int)>("poll");
    return next(fds, count, timeoutMs);
}

// The fortified variant drops its buffer-size argument and takes the same path as poll.
VELMORA_EXPORT int __poll_chk(pollfd* fds, nfds_t count, int timeoutMs, size_t) {
    return poll(fds, count, timeoutMs);
}

// The signal mask is not applied while one of our descriptors is waited on.
VELMORA_EXPORT int ppoll(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask) {
    if (AnyEmulated(fds, count)) {
        // Whole seconds become milliseconds and nanoseconds are rounded up. For example, 1 s and 1
        // ns gives 1000 + 1 = 1001 ms, and 2 s and 0 ns gives exactly 2000 ms. A null timeout
        // becomes -1, which means wait without limit.
        const int ms =
            timeout
                ? static_cast<int>(timeout->tv_sec * 1000 + (timeout->tv_nsec + 999999) / 1000000)
                : -1;
        return CEmulatedCamera::IfCreated()->Poll(fds, count, ms);
    }
    static auto next = Next<int (*)(pollfd*, nfds_t, const timespec*, const sigset_t*)>("ppoll");
    return next(fds, count, timeout, mask);
}

#pragma GCC diagnostic pop

VELMORA_EXPORT int select(int count, fd_set* readable, fd_set* writable, fd_set* failed,
                          timeval* timeout) {
    static auto next = Next<int (*)(int, fd_set*, fd_set*, fd_set*, timeval*)>("select");
    CEmulatedCamera* camera = CEmulatedCamera::IfCreated();
    bool any = false;
    // Stops at the first descriptor below count that is in any requested set and is a camera
    // handle. Without a camera the loop body never runs, and the real select handles everything.
    for (int fd = 0; camera && fd < count && !any; ++fd) {
        const bool asked = (readable && FD_ISSET(fd, readable)) ||
                           (writable && FD_ISSET(fd, writable)) || (failed && FD_ISSET(fd, failed));
        any = asked && camera->IsHandle(fd);
    }
    if (!any) return next(count, readable, writable, failed, timeout);
    // The three sets become one pollfd list: readable maps to POLLIN, writable to POLLOUT and
    // failed to POLLPRI. Descriptors in no set are left out, and one in several sets gets one
    // entry with combined events.
    std::vector<pollfd> fds;
    for (int fd = 0; fd < count; ++fd) {
        short events = 0;
        if (readable && FD_ISSET(fd, readable)) events |= POLLIN;
        if (writable && FD_ISSET(fd, writable)) events |= POLLOUT;
        if (failed && FD_ISSET(fd, failed)) events |= POLLPRI;
        if (events) fds.push_back({fd, events, 0});
    }
    // Microseconds are truncated: 2 s and 1500 µs gives 2001 ms. The caller's timeval is not
    // updated with the time that remains.
    const int ms =
        timeout ? static_cast<int>(timeout->tv_sec * 1000 + timeout->tv_usec / 1000) : -1;
    const int ready = camera->Poll(fds.data(), fds.size(), ms);
    // On error the caller's sets are returned untouched.
    if (ready < 0) return ready;
    // Each set is cleared and refilled with the ready descriptors only. The result counts set
    // bits, so a descriptor that is ready in two sets counts twice, as select() reports it.
    if (readable) FD_ZERO(readable);
    if (writable) FD_ZERO(writable);
    if (failed) FD_ZERO(failed);
    int bits = 0;
    for (const pollfd& entry : fds) {
        // select() shows an error as readable, as the kernel does.
        if (readable && (entry.revents & (POLLIN | POLLERR | POLLHUP))) {
            FD_SET(entry.fd, readable);
            ++bits;
        }
        if (writable && (entry.revents & (POLLOUT | POLLERR))) {
            FD_SET(entry.fd, writable);
            ++bits;
        }
        if (failed && (entry.revents & POLLPRI)) {
            FD_SET(entry.fd, failed);
            ++bits;
        }
    }
    return bits;
}

// --- libv4l2's way in ----------------------------------------------------------

VELMORA_EXPORT long syscall(long number, ...) {
    // Six long arguments are always taken, the most any Linux system call uses. The calls that are
    // not handled are forwarded to the real syscall with all six.
    va_list arguments;
    va_start(arguments, number);
    long a[6];
    for (long& argument : a) argument = va_arg(arguments, long);
    va_end(arguments);
    // Taken as the descriptor for ioctl and close. For mmap the descriptor is the fifth argument,
    // a[4].
    const int fd = static_cast<int>(a[0]);
    switch (number) {
        case SYS_ioctl:
            if (CEmulatedCamera* camera = CameraForFd(fd))
                return camera->Ioctl(fd, static_cast<unsigned long>(a[1]),
                                     reinterpret_cast<void*>(a[2]));
            break;
        case SYS_mmap:
            if (CEmulatedCamera* camera = CameraForFd(static_cast<int>(a[4])))
                return reinterpret_cast<long>(
                    camera->Mmap(reinterpret_cast<void*>(a[0]), static_cast<size_t>(a[1]),
                                 static_cast<int>(a[2]), static_cast<int>(a[3]),
                                 static_cast<int>(a[4]), static_cast<off_t>(a[5])));
            break;
        case SYS_munmap:
            // Only the camera's record is dropped; the break lets the real munmap system call run
            // as well.
            if (CEmulatedCamera* camera = CEmulatedCamera::IfCreated();
                camera && camera->HasMappings())
                camera->ForgetMapping(reinterpret_cast<void*>(a[0]), static_cast<size_t>(a[1]));
            break;
        case SYS_close:
            if (CEmulatedCamera* camera = CameraForFd(fd)) return camera->Close(fd);
            break;
        // Emulated nodes are answered here. Sysfs paths are handed to the interposed openat so
        // that OnPath redirects them, with a[3] passed as the mode. Any other path falls through
        // to the real system call.
        case SYS_openat: {
            const char* path = reinterpret_cast<const char*>(a[1]);
            if (IsEmulatedNode(path))
                return CEmulatedCamera::Instance().Open(path, static_cast<int>(a[2]));
            if (IsSysfsPath(path))
                return openat(static_cast<int>(a[0]), path, static_cast<int>(a[2]),
                              static_cast<mode_t>(a[3]));
            break;
        }
        case SYS_open: {
            const char* path = reinterpret_cast<const char*>(a[0]);
            if (IsEmulatedNode(path))
                return CEmulatedCamera::Instance().Open(path, static_cast<int>(a[1]));
            if (IsSysfsPath(path))
                return open(path, static_cast<int>(a[1]), static_cast<mode_t>(a[2]));
            break;
        }
        default:
            break;
    }
    // Also reached by every case that breaks, so unhandled calls and calls on real descriptors go
    // to the kernel unchanged.
    static auto next = Next<long (*)(long, ...)>("syscall");
    return next(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

// --- the sysfs entries discovery reads -------------------------------------------

VELMORA_EXPORT DIR* opendir(const char* path) {
    // Directory listings under the video4linux class are served from the emulated tree, so the
    // camera appears in device discovery.
    static auto next = Next<DIR* (*)(const char*)>("opendir");
    return OnPath(path, [&](const char* p) { return next(p); });
}

VELMORA_EXPORT FILE* fopen(const char* path, const char* mode) {
    static auto next = Next<FILE* (*)(const char*, const char*)>("fopen");
    return OnPath(path, [&](const char* p) { return next(p, mode); });
}

VELMORA_EXPORT FILE* fopen64(const char* path, const char* mode) {
    static auto next = Next<FILE* (*)(const char*, const char*)>("fopen64");
    return OnPath(path, [&](const char* p) { return next(p, mode); });
}

// A sysfs path is resolved after redirection, so the resolved name the caller gets back lies
// inside the emulated tree.
VELMORA_EXPORT char* realpath(const char* path, char* resolved) {
    static auto next = Next<char* (*)(const char*, char*)>("realpath");
    return OnPath(path, [&](const char* p) { return next(p, resolved); });
}

VELMORA_EXPORT char* __realpath_chk(const char* path, char* resolved, size_t size) {
    static auto next = Next<char* (*)(const char*, char*, size_t)>("__realpath_chk");
    return OnPath(path, [&](const char* p) { return next(p, resolved, size); });
}

VELMORA_EXPORT ssize_t readlink(const char* path, char* buffer, size_t size) {
    static auto next = Next<ssize_t (*)(const char*, char*, size_t)>("readlink");
    return OnPath(path, [&](const char* p) { return next(p, buffer, size); });
}

// For a camera node, existence follows the plugged state alone; the requested access mode is not
// checked.
VELMORA_EXPORT int access(const char* path, int mode) {
    static auto next = Next<int (*)(const char*, int)>("access");
    if (IsEmulatedNode(path)) {
        if (CEmulatedCamera::Instance().IsPlugged()) return 0;
        errno = ENOENT;
        return -1;
    }
    return OnPath(path, [&](const char* p) { return next(p, mode); });
}

// Defines a stat-family interposer under the given name. Camera nodes are described by StatNode,
// and all other paths go through OnPath to the real call.
#define VELMORA_STAT(name, Buffer)                                                               \
    VELMORA_EXPORT int name(const char* path, struct Buffer* buffer) {                           \
        static auto next = Next<int (*)(const char*, struct Buffer*)>(#name);                    \
        if (IsEmulatedNode(path)) return StatNode(path, reinterpret_cast<struct stat*>(buffer)); \
        return OnPath(path, [&](const char* p) { return next(p, buffer); });                     \
    }
// Both the plain and the 64-bit names, and their lstat forms, are covered because programs may
// link to any of them.
VELMORA_STAT(stat, stat)
VELMORA_STAT(lstat, stat)
VELMORA_STAT(stat64, stat64)
VELMORA_STAT(lstat64, stat64)

#define VELMORA_XSTAT(name, Buffer)                                                              \
    VELMORA_EXPORT int name(int version, const char* path, struct Buffer* buffer) {              \
        static auto next = Next<int (*)(int, const char*, struct Buffer*)>(#name);               \
        if (IsEmulatedNode(path)) return StatNode(path, reinterpret_cast<struct stat*>(buffer)); \
        return OnPath(path, [&](const char* p) { return next(version, p, buffer); });            \
    }
VELMORA_XSTAT(__xstat, stat)
VELMORA_XSTAT(__lxstat, stat)
VELMORA_XSTAT(__xstat64, stat64)
VELMORA_XSTAT(__lxstat64, stat64)

VELMORA_EXPORT int fstatat(int directory, const char* path, struct stat* buffer, int flags) {
    // The directory descriptor is used only for the real call, as with openat.
    static auto next = Next<int (*)(int, const char*, struct stat*, int)>("fstatat");
    if (IsEmulatedNode(path)) return StatNode(path, buffer);
    return OnPath(path, [&](const char* p) { return next(directory, p, buffer, flags); });
}

VELMORA_EXPORT int fstatat64(int directory, const char* path, struct stat64* buffer, int flags) {
    static auto next = Next<int (*)(int, const char*, struct stat64*, int)>("fstatat64");
    if (IsEmulatedNode(path)) return StatNode(path, reinterpret_cast<struct stat*>(buffer));
    return OnPath(path, [&](const char* p) { return next(directory, p, buffer, flags); });
}

VELMORA_EXPORT int statx(int directory, const char* path, int flags, unsigned int mask,
                         struct statx* buffer) {
    // Here sysfs paths are redirected and every other path is passed through as given.
    static auto next = Next<int (*)(int, const char*, int, unsigned int, struct statx*)>("statx");
    return OnPath(path, [&](const char* p) { return next(directory, p, flags, mask, buffer); });
}

// --- the test's hand on the camera -------------------------------------------------

// "reset OPTIONS", "unplug", "frames", "cpu-ns"; -1 when refused.
VELMORA_EXPORT long long velmora_emulated_uvc_control(const char* command) {
    // A null command becomes the empty string, which Control refuses with -1 like any unknown
    // command.
    return CEmulatedCamera::Instance().Control(command ? command : "");
}
