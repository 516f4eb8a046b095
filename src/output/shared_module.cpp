/*
 * Loads a plug-in shared library and checks its entry table before handing it out. Open resolves
 * the named entry function, calls it for a table pointer, and compares the table's leading header
 * with the ABI version and size the caller expects. Any mismatch unloads the library and yields
 * null. The returned object holds the handle and unloads it when destroyed. SharedModuleCandidates
 * lists the paths to try, in order.
 */
#include "output/shared_module.h"

#include <dlfcn.h>

#include <cstring>
#include <filesystem>

namespace velmora {

std::unique_ptr<CSharedModule> CSharedModule::Open(const std::string& path, const char* entryName,
                                                   unsigned abiVersion, std::size_t tableSize) {
    // RTLD_LOCAL keeps the module's libraries out of the global namespace;
    // RTLD_NOW reports a missing dependency here rather than at first call.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return nullptr;
    using EntryFunction = const void* (*)();
    auto entry = reinterpret_cast<EntryFunction>(::dlsym(handle, entryName));
    const void* table = entry ? entry() : nullptr;
    SharedModuleTableHeader header{};
    // Copied out rather than read in place, so the header is read without relying on the table's
    // alignment.
    if (table) std::memcpy(&header, table, sizeof header);
    if (!table || header.abiVersion != abiVersion || header.tableSize != tableSize) {
        ::dlclose(handle);
        return nullptr;
    }
    return std::unique_ptr<CSharedModule>(new CSharedModule(handle, table));
}

CSharedModule::~CSharedModule() { ::dlclose(m_handle); }

bool IsRegularFile(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

std::vector<std::string> SharedModuleCandidates(const std::string& fileName, const char* buildPath,
                                                const char* installDir) {
    std::vector<std::string> candidates;
    std::error_code error;
    // On failure, such as no /proc, only the build and install paths remain.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        // First beside the running binary, then in lib/velmora one level above its folder:
        // <prefix>/bin/prog gives <prefix>/bin/name and <prefix>/lib/velmora/name.
        candidates.push_back((self.parent_path() / fileName).string());
        candidates.push_back(
            (self.parent_path().parent_path() / "lib" / "velmora" / fileName).string());
    }
    // The build path is taken whole, not joined with fileName.
    if (buildPath) candidates.emplace_back(buildPath);
    if (installDir) candidates.push_back(std::string(installDir) + "/" + fileName);
    return candidates;
}

}  // namespace velmora
