#pragma once

#include <mutex>

namespace velmora {

// A system library that only some commands use, opened by its soname on the
// first call into it instead of being linked. Every library linked into a
// program is mapped and relocated at each start, whether the run needs it
// or not; for a short command (one barcode photo) that start is most of the
// time it takes. The library stays loaded for the rest of the process.
//
// The library's functions keep their names: a forwarding definition per
// function (VELMORA_LAZY_FORWARD) looks the real one up in the library, so
// callers include the library's own header and call it as before.
class CLazyLibrary {
public:
    // Constant-initialised, so a library object of namespace scope is ready
    // before any static initialiser could call into it.
    constexpr explicit CLazyLibrary(const char* soname) : m_soname(soname) {}
    CLazyLibrary(const CLazyLibrary&) = delete;
    CLazyLibrary& operator=(const CLazyLibrary&) = delete;

    // The address of `name` in the library, opening it first when needed.
    // A missing library or function ends the program with a message on
    // standard error, as the dynamic loader does for a linked library: the
    // package depends on these libraries, so this is a broken installation.
    void* Symbol(const char* name);

private:
    const char* m_soname;
    std::once_flag m_opened;
    void* m_handle = nullptr;
};

template <class Function>
struct LazyResult;
template <class R, class... Args>
struct LazyResult<R(Args...)> {
    using Type = R;
};
template <class R, class... Args>
struct LazyResult<R(Args...) noexcept> {
    using Type = R;
};

}  // namespace velmora

// Defines the C function `name` (already declared by the library's header,
// which fixes its return type and checks the parameters written here) as a
// call of the same function in `library`, looked up once.
#define VELMORA_LAZY_FORWARD(library, name, params, args)                                      \
    extern "C" ::velmora::LazyResult<decltype(::name)>::Type name params {                     \
        static const auto real = reinterpret_cast<decltype(&::name)>((library).Symbol(#name)); \
        return real args;                                                                      \
    }
