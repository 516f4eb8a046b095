#include "output/codec_module.h"

#include <dlfcn.h>

#include <filesystem>

#include "output/codec_module_abi.h"

namespace velmora {

namespace {

constexpr const char* kModuleFileName = "velmora_opencv_codecs.so";

}  // namespace

std::unique_ptr<CCodecModule> CCodecModule::Open(const std::string& path) {
    // RTLD_LOCAL keeps OpenCV's codec libraries out of the global namespace;
    // RTLD_NOW reports a missing dependency here rather than at first call.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return nullptr;
    using EntryFunction = const CodecModuleTable* (*)();
    auto entry = reinterpret_cast<EntryFunction>(::dlsym(handle, kCodecModuleEntryName));
    const CodecModuleTable* table = entry ? entry() : nullptr;
    if (!table || table->abiVersion != kCodecModuleAbiVersion ||
        table->tableSize != sizeof(CodecModuleTable) || !table->read || !table->decode ||
        !table->write) {
        ::dlclose(handle);
        return nullptr;
    }
    return std::unique_ptr<CCodecModule>(new CCodecModule(handle, table));
}

CCodecModule::~CCodecModule() { ::dlclose(m_handle); }

cv::Mat CCodecModule::Read(const std::string& path, int flags) const {
    cv::Mat image;
    if (!m_table->read(path.c_str(), flags, &image)) image.release();
    return image;
}

cv::Mat CCodecModule::Decode(const std::uint8_t* data, std::size_t size, int flags) const {
    cv::Mat image;
    if (!data || !m_table->decode(data, size, flags, &image)) image.release();
    return image;
}

bool CCodecModule::Write(const std::string& path, const cv::Mat& image) const {
    return m_table->write(path.c_str(), &image) != 0;
}

std::vector<std::string> CodecModuleCandidates() {
    std::vector<std::string> candidates;
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        candidates.push_back((self.parent_path() / kModuleFileName).string());
        candidates.push_back(
            (self.parent_path().parent_path() / "lib" / "velmora" / kModuleFileName).string());
    }
#ifdef VELMORA_CODEC_MODULE_BUILD_PATH
    candidates.emplace_back(VELMORA_CODEC_MODULE_BUILD_PATH);
#endif
#ifdef VELMORA_CODEC_MODULE_INSTALL_DIR
    candidates.push_back(std::string(VELMORA_CODEC_MODULE_INSTALL_DIR) + "/" + kModuleFileName);
#endif
    return candidates;
}

const CCodecModule* SharedCodecModule() {
    // A function-local static: initialised once, thread-safe, and the module
    // is closed only at exit, after every caller is done with it.
    static const std::unique_ptr<CCodecModule> module = [] {
        std::error_code error;
        for (const std::string& candidate : CodecModuleCandidates()) {
            if (!std::filesystem::is_regular_file(candidate, error)) continue;
            if (auto loaded = CCodecModule::Open(candidate)) return loaded;
        }
        return std::unique_ptr<CCodecModule>();
    }();
    return module.get();
}

}  // namespace velmora
