#include "output/codec_module.h"

#include <cstdlib>
#include <string>

#include "base/atomic_file.h"
#include "base/shared_module.h"
#include "output/codec_module_abi.h"
#include "output/image_limits.h"
#include "output/image_probe.h"
#include "output/opencv_messages.h"

namespace velmora {

namespace {

constexpr const char* kModuleFileName = "velmora_opencv_codecs.so";

}  // namespace

std::unique_ptr<CCodecModule> CCodecModule::Open(const std::string& path) {
    // OpenCV's readers check the size in a file's header against this
    // variable, read once when imgcodecs is loaded (with the module, in the
    // product), before they allocate; it carries the process's pixel limit
    // into the module unless the user set it.
    const std::string limit = std::to_string(ImagePixelLimit());
    ::setenv("OPENCV_IO_MAX_IMAGE_PIXELS", limit.c_str(), 0);
    auto module = CSharedModule::Open(path, kCodecModuleEntryName, kCodecModuleAbiVersion,
                                      sizeof(CodecModuleTable));
    if (!module) return nullptr;
    const auto* table = static_cast<const CodecModuleTable*>(module->Table());
    if (!table->read || !table->decode || !table->encode) return nullptr;
    return std::unique_ptr<CCodecModule>(new CCodecModule(std::move(module), table));
}

CCodecModule::CCodecModule(std::unique_ptr<CSharedModule> module, const CodecModuleTable* table)
    : m_module(std::move(module)), m_table(table) {}

CCodecModule::~CCodecModule() = default;

cv::Mat CCodecModule::Read(const std::string& path, int flags, std::string* reason) const {
    if (reason) reason->clear();
    // OpenCV's readers allocate the whole image before they find the file
    // short, so a header claiming more than the pixel limit is refused here
    // first for the formats whose header the probe reads (BMP, PNM, WebP);
    // for the others OPENCV_IO_MAX_IMAGE_PIXELS stands guard.
    if (ProbeImageFile(path).problem == ImageFileProblem::kTooLarge) return {};
    cv::Mat image;
    COpenCvMessages messages;
    if (!m_table->read(path.c_str(), flags, &image)) image.release();
    const std::string said = messages.Finish("reading '" + path + "'");
    if (reason) *reason = said;
    return image;
}

cv::Mat CCodecModule::Decode(const std::uint8_t* data, std::size_t size, int flags,
                             std::string* reason) const {
    if (reason) reason->clear();
    cv::Mat image;
    COpenCvMessages messages;
    if (!data || !m_table->decode(data, size, flags, &image)) image.release();
    const std::string said = messages.Finish("decoding an image in memory");
    if (reason) *reason = said;
    return image;
}

bool CCodecModule::Write(const std::string& path, const cv::Mat& image) const {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    std::vector<unsigned char> bytes;
    COpenCvMessages messages;
    const bool encoded = m_table->encode(path.substr(dot).c_str(), &image, &bytes);
    messages.Finish("writing '" + path + "'");
    if (!encoded || bytes.empty()) return false;
    return WriteBytes(path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

std::vector<std::string> CodecModuleCandidates() { return SharedModuleCandidates(kModuleFileName); }

const CCodecModule* SharedCodecModule() {
    // A function-local static: initialised once, thread-safe, and the module
    // is closed only at exit, after every caller is done with it.
    static const std::unique_ptr<CCodecModule> module =
        OpenFirstModule<CCodecModule>(CodecModuleCandidates());
    return module.get();
}

}  // namespace velmora
