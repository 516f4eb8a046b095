#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace velmora {

struct CodecModuleTable;
class CSharedModule;

// The OpenCV codec module (velmora_opencv_codecs.so), dlopen'ed and closed
// again when the object goes away. Its functions mirror imread, imdecode and
// imwrite with OpenCV's flags and never throw.
class CCodecModule {
public:
    // Loads the module at `path`; nullptr when it is missing, not a codec
    // module or of another interface version.
    static std::unique_ptr<CCodecModule> Open(const std::string& path);
    ~CCodecModule();
    CCodecModule(const CCodecModule&) = delete;
    CCodecModule& operator=(const CCodecModule&) = delete;

    // What OpenCV says while it works goes to the diagnostic log, never to
    // standard error; `reason`, when given, receives its reason in short
    // ("Unexpected end of input stream"), or "" when it said nothing.
    cv::Mat Read(const std::string& path, int flags, std::string* reason = nullptr) const;
    cv::Mat Decode(const std::uint8_t* data, std::size_t size, int flags,
                   std::string* reason = nullptr) const;
    // Encodes in the module as imwrite would and writes the bytes here,
    // checking every write and the close; the format follows the extension.
    bool Write(const std::string& path, const cv::Mat& image) const;

private:
    CCodecModule(std::unique_ptr<CSharedModule> module, const CodecModuleTable* table);

    std::unique_ptr<CSharedModule> m_module;
    const CodecModuleTable* m_table;
};

// Where the module is looked for, in order: beside the program, the installed
// library folder relative to the program, the build tree it was built in, the
// configured install prefix.
std::vector<std::string> CodecModuleCandidates();

// The module of the first candidate that loads, loaded on the first call (from
// any thread) and kept for the life of the process; nullptr when none loads,
// in which case the formats only it handles cannot be read or written.
const CCodecModule* SharedCodecModule();

}  // namespace velmora
