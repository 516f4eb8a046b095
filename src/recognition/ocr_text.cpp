/*
 * Converts the recogniser's GBK text to UTF-8 with iconv, marking undecodable bytes and turning
 * every "\r\n" or lone "\r" into "\n". It also finds the template file through the data locator.
 */
#include "recognition/ocr_text.h"
#include "base/data_locator.h"

#include <iconv.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <system_error>
#include <vector>

namespace velmora {

namespace {

// Deleter that closes the iconv descriptor on every return path.
struct IconvCloser {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};

}  // namespace

std::optional<std::string> OcrTextToUtf8(const std::string& gbk) {
    iconv_t raw = iconv_open("UTF-8", "GBK");
    if (raw == reinterpret_cast<iconv_t>(-1)) {
        return std::nullopt;
    }
    std::unique_ptr<void, IconvCloser> cd(raw);
    std::string out;
    char buffer[4096];
    // iconv takes a char** for its input, hence the const_cast. It advances both pointers and
    // counts down both lengths.
    char* in = const_cast<char*>(gbk.data());
    size_t inLeft = gbk.size();
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t r = iconv(raw, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, outPtr);
        if (r == static_cast<size_t>(-1)) {
            // E2BIG only means the buffer filled. Its bytes are already appended, so the loop goes
            // round again with an empty buffer.
            if (errno == E2BIG) {
                continue;
            }
            // An invalid or cut-off sequence: mark it and go on.
            out += "\xEF\xBF\xBD";
            // Skipping one byte resumes decoding right after the bad one. A cut-off final byte
            // yields one U+FFFD and ends the loop.
            ++in;
            --inLeft;
        }
    }
    std::string text;
    text.reserve(out.size());
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '\r') {
            text += '\n';
            if (i + 1 < out.size() && out[i + 1] == '\n') {
                ++i;
            }
        } else {
            text += out[i];
        }
    }
    return text;
}

std::filesystem::path LocateOcrTemplate() { return LocateDataFile(kOcrTemplateName); }

}  // namespace velmora
