#include "camera/ffmpeg_module.h"

#include "base/log.h"
#include "base/shared_module.h"

namespace velmora {

namespace {

constexpr const char* kModuleFileName = "velmora_ffmpeg.so";

void LogFromModule(const char* line) { LogDiagnostic(line); }

}  // namespace

std::unique_ptr<CFfmpegModule> CFfmpegModule::Open(const std::string& path) {
    auto module = CSharedModule::Open(path, kFfmpegModuleEntryName, kFfmpegModuleAbiVersion,
                                      sizeof(FfmpegModuleTable));
    if (!module) return nullptr;
    const auto* table = static_cast<const FfmpegModuleTable*>(module->Table());
    if (!table->setLog || !table->openVideo || !table->readVideo || !table->rewindVideo ||
        !table->closeVideo || !table->openRecording || !table->recordingHasAudio ||
        !table->writeVideo || !table->writeAudio || !table->closeRecording) {
        return nullptr;
    }
    table->setLog(LogFromModule);
    return std::unique_ptr<CFfmpegModule>(new CFfmpegModule(std::move(module), table));
}

CFfmpegModule::CFfmpegModule(std::unique_ptr<CSharedModule> module, const FfmpegModuleTable* table)
    : m_module(std::move(module)), m_table(table) {}

CFfmpegModule::~CFfmpegModule() = default;

CFfmpegModule::DecoderPtr CFfmpegModule::OpenVideo(const std::string& path) const {
    return DecoderPtr(m_table->openVideo(path.c_str()), DecoderCloser{m_table->closeVideo});
}

std::vector<std::string> FfmpegModuleCandidates() {
    return SharedModuleCandidates(kModuleFileName);
}

const CFfmpegModule* SharedFfmpegModule() {
    // Initialised once, thread-safe, and never unloaded: FFmpeg's libraries
    // keep one-time allocations referenced from their own globals, and
    // unmapping them at exit would turn those into leaks (and pull the code
    // from under a recording thread still finishing).
    static const CFfmpegModule* const module = []() -> const CFfmpegModule* {
        if (auto loaded = OpenFirstModule<CFfmpegModule>(FfmpegModuleCandidates())) {
            return loaded.release();
        }
        LogDiagnostic("FFmpeg module " + std::string(kModuleFileName) +
                      " not found: no recording, no video files");
        return nullptr;
    }();
    return module;
}

}  // namespace velmora
