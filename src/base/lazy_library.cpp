#include "base/lazy_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace velmora {

namespace {

[[noreturn]] void Fail(const char* what, const char* soname) {
    const char* reason = ::dlerror();
    std::fprintf(stderr, "velmora: %s %s: %s\n", what, soname, reason ? reason : "not found");
    std::abort();
}

}  // namespace

void* CLazyLibrary::Symbol(const char* name) {
    std::call_once(m_opened, [this] {
        // RTLD_LOCAL: the library's symbols are reached through dlsym only
        // and never take the place of another definition of the same name.
        m_handle = ::dlopen(m_soname, RTLD_NOW | RTLD_LOCAL);
        if (m_handle == nullptr) Fail("cannot load", m_soname);
    });
    // The library's own handle, not the global scope (where the forwarding
    // definition of the same name lives), holds the real function.
    void* address = ::dlsym(m_handle, name);
    if (address == nullptr) Fail(name, m_soname);
    return address;
}

}  // namespace velmora
