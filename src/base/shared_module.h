#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace velmora {

// The fields every module table of ours starts with: the interface version
// the module was built for and the size of its table, so that a stale
// module is refused rather than called.
struct SharedModuleTableHeader {
    unsigned abiVersion;
    std::size_t tableSize;
};

// One of our own shared modules, dlopen'ed and closed again when the object
// goes away. Open finds the module's one entry function, calls it and checks
// the table it returns; what the table holds beyond its header is the
// caller's to check.
class CSharedModule {
public:
    // nullptr when `path` cannot be loaded (missing file, missing dependency),
    // has no `entryName`, or its table is of another version or size.
    static std::unique_ptr<CSharedModule> Open(const std::string& path, const char* entryName,
                                               unsigned abiVersion, std::size_t tableSize);
    ~CSharedModule();
    CSharedModule(const CSharedModule&) = delete;
    CSharedModule& operator=(const CSharedModule&) = delete;

    // The table the entry function returned; valid while this object lives.
    const void* Table() const { return m_table; }

private:
    CSharedModule(void* handle, const void* table) : m_handle(handle), m_table(table) {}

    void* m_handle;
    const void* m_table;
};

// Whether `path` names a regular file (following links); false on any error.
bool IsRegularFile(const std::string& path);

// Where a module named `fileName` is looked for, in order: beside the
// program, the installed library folder relative to the program
// (../lib/velmora), and <build root>/lib/velmora for a program run from its
// build tree. No absolute path is compiled in.
std::vector<std::string> SharedModuleCandidates(const std::string& fileName);

// The first of `candidates` that is a file and that Module::Open accepts;
// null when none is.
template <class Module>
std::unique_ptr<Module> OpenFirstModule(const std::vector<std::string>& candidates) {
    for (const std::string& candidate : candidates) {
        if (!IsRegularFile(candidate)) continue;
        if (auto loaded = Module::Open(candidate)) return loaded;
    }
    return nullptr;
}

}  // namespace velmora
