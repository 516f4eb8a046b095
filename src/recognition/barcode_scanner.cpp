#include "recognition/barcode_scanner.h"

#include <zbar.h>

// In C++ the zbar header puts its C interface into namespace zbar.
using namespace zbar;

#include <cstdio>
#include <memory>
#include <type_traits>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "base/atomic_file.h"
#include "recognition/gaussian_threshold.h"
#include "recognition/text_codec.h"

namespace velmora {

namespace {

using ZbarProcessor = std::unique_ptr<zbar_processor_t, decltype(&zbar_processor_destroy)>;
using ZbarImage = std::unique_ptr<zbar_image_t, decltype(&zbar_image_destroy)>;

// Longest barcode name in bytes: the page suffix "_00" and an extension such
// as ".jpg" or ".pdf" must still fit into the 255-byte file name limit.
constexpr size_t kMaxNameBytes = 255 - 8;

void AppendJsonString(std::string& out, const std::string& text) {
    static const char* const hex = "0123456789abcdef";
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const size_t length = Utf8SequenceLength(text, i);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || length == 0) {
            // Control characters, and stray bytes that are not UTF-8 (taken
            // as the Latin-1 character of the same value).
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        } else {
            out.append(text, i, length);
            i += length;
            continue;
        }
        ++i;
    }
}

}  // namespace

namespace {

// Runs zbar's processor over one 8-bit grey image and appends what it
// finds; false when zbar fails.
bool Decode(zbar_processor_t* processor, const cv::Mat& image, std::vector<std::string>& results) {
    ZbarImage zimage(zbar_image_create(), zbar_image_destroy);
    if (!zimage) return false;
    zbar_image_set_format(zimage.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(zimage.get(), static_cast<unsigned>(image.step[0]),
                        static_cast<unsigned>(image.rows));
    // Not copied: `image` outlives the zbar image.
    zbar_image_set_data(zimage.get(), image.data, image.step[0] * image.rows, nullptr);
    if (zbar_process_image(processor, zimage.get()) < 0) {
        zbar_processor_error_spew(processor, 0);
        return false;
    }
    for (const zbar_symbol_t* symbol = zbar_image_first_symbol(zimage.get()); symbol;
         symbol = zbar_symbol_next(symbol)) {
        const zbar_symbol_type_t type = zbar_symbol_get_type(symbol);
        if (type == ZBAR_PARTIAL) continue;
        std::string data(zbar_symbol_get_data(symbol), zbar_symbol_get_data_length(symbol));
        if (type == ZBAR_QRCODE) data = DecodeQrBytes(data);
        results.emplace_back(zbar_get_symbol_name(type));
        results.push_back(std::move(data));
    }
    return true;
}

// Grey with the Rec. 709 luma weights (0.2126 R, 0.7152 G, 0.0722 B) of
// BGR or BGRA pixels, the grey zbarimg's image library hands to zbar. It
// leans more than cvtColor's Rec. 601 grey on green, the channel a colour
// camera samples most densely and so the least noisy one in a photograph: on
// blurred, noisy photos of EAN-13 codes it kept bars the Rec. 601 grey lost,
// and it lost none that one read.
cv::Mat Rec709Grey(const cv::Mat& page) {
    if (page.channels() != 3 && page.channels() != 4) return page;
    cv::Mat grey;
    if (page.channels() == 3) {
        cv::transform(page, grey, cv::Matx13f(0.0722f, 0.7152f, 0.2126f));
    } else {
        cv::transform(page, grey, cv::Matx14f(0.0722f, 0.7152f, 0.2126f, 0.0f));
    }
    return grey;
}

cv::Mat Packed8U(cv::Mat image) {
    if (image.channels() > 1) cv::cvtColor(image, image, cv::COLOR_RGB2GRAY);
    if (image.depth() != CV_8U) image.convertTo(image, CV_8U);
    if (!image.isContinuous()) image = image.clone();
    return image;
}

}  // namespace

bool ScanBarcodes(const cv::Mat& page, std::vector<std::string>& results,
                  const BarcodeParameters& parameters, bool isBinary) {
    results.clear();
    if (page.empty()) return true;

    cv::Mat image;
    try {
        if (isBinary) {
            image = page;
        } else {
            cv::Mat grey = page;
            // The stored channel order goes through the RGB formula as it is,
            // the same grey conversion the capture pipeline uses.
            if (page.channels() > 1) cv::cvtColor(page, grey, cv::COLOR_RGB2GRAY);
            int block = parameters.blockSize;
            if (block < 3) block = 3;
            if (block % 2 == 0) ++block;
            GaussianAdaptiveThreshold(grey, image, block, parameters.constant);
        }
        image = Packed8U(image);
    } catch (const cv::Exception&) {
        return false;
    }

    ZbarProcessor processor(zbar_processor_create(0), zbar_processor_destroy);
    if (!processor) return false;
    // QR byte data comes back as the bytes in the code: zbar's own guess for
    // data without a character set is Shift-JIS, which garbles the UTF-8 and
    // GBK text of Chinese forms.
    zbar_processor_set_config(processor.get(), ZBAR_QRCODE, ZBAR_CFG_BINARY, 1);
    if (zbar_processor_init(processor.get(), nullptr, 0) != 0) {
        zbar_processor_error_spew(processor.get(), 0);
        return false;
    }
    if (!Decode(processor.get(), image, results)) return false;
    if (!results.empty() || isBinary) return true;

    // When the thresholded page yields nothing, the plain grey page is
    // tried, as zbarimg reads it. The threshold's fixed constant wipes out
    // low-contrast and blurred bars, which zbar's own edge detector still
    // finds in grey.
    try {
        const cv::Mat grey = Packed8U(Rec709Grey(page));
        if (!Decode(processor.get(), grey, results)) return false;
    } catch (const cv::Exception&) {
        return true;
    }
    return true;
}

bool BarcodesToJson(const std::vector<std::string>& results, std::string& json) {
    if (results.size() < 2) return false;
    std::string text = "{\"Code\":[";
    for (size_t i = 0; i + 1 < results.size(); i += 2) {
        if (i > 0) text += ',';
        text += "{\"";
        AppendJsonString(text, results[i]);
        text += "\":\"";
        AppendJsonString(text, results[i + 1]);
        text += "\"}";
    }
    text += "]}";
    json = std::move(text);
    return true;
}

bool IsUsableAsFileName(const std::string& data) {
    if (data.empty() || data == "." || data == ".." || data.size() > kMaxNameBytes) return false;
    // The form of the program's temporary files, which their sweep removes.
    if (TakesTempFileName(data)) return false;
    // Names are UTF-8 (a code in another encoding would become raw bytes).
    if (!IsValidUtf8(data)) return false;
    for (const char ch : data) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) return false;
        switch (c) {
            case '\\':
            case '/':
            case ':':
            case '*':
            case '?':
            case '<':
            case '>':
            case '|':
                return false;
            default:
                break;
        }
    }
    return true;
}

}  // namespace velmora
