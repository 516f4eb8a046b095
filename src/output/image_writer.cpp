#include "output/image_writer.h"

#include <cstdio>

#include "base/atomic_file.h"
#include "output/bilevel_tiff.h"
#include "output/image_file.h"
#include "output/jpeg_encoder.h"

namespace velmora {

namespace {

enum ImageFormat { kDefault = 0, kBmp = 1, kJpg = 2, kPng = 3, kTif = 4, kGif = 5 };

// JPEG data under any final name, moved into place only when complete.
std::string WriteJpegAs(const SystemSettings& settings, const std::string& path,
                        const cv::Mat& page) {
    AtomicFile file(path);
    if (file.TempPath().empty()) return "";
    if (!EncodeJpegFile(file.TempPath(), page, settings.jpgQuality, settings.xDpi, settings.yDpi)) {
        return "";
    }
    return file.Commit() ? path : "";
}

}  // namespace

std::string WriteJpeg(const SystemSettings& settings, const std::string& basePath,
                      const cv::Mat& page) {
    return WriteJpegAs(settings, basePath + ".jpg", page);
}

std::string WriteBilevelTiff(const SystemSettings& settings, const std::string& basePath,
                             const cv::Mat& page) {
    const std::string path = basePath + ".tif";
    AtomicFile file(path);
    if (file.TempPath().empty()) return "";
    if (!EncodeBilevelTiffFile(file.TempPath(), page, settings.xDpi, settings.yDpi)) return "";
    return file.Commit() ? path : "";
}

bool WriteWithCodec(const std::string& path, const cv::Mat& page) {
    if (page.empty()) return false;
    AtomicFile file(path);
    if (file.TempPath().empty()) return false;
    if (!WriteImageFile(file.TempPath(), page)) return false;
    return file.Commit();
}

std::vector<std::string> SavePages(const SystemSettings& settings,
                                   const std::vector<cv::Mat>& pages,
                                   const std::string& basePath) {
    std::vector<std::string> written;
    const bool blackAndWhite = settings.color == ColorMode::kBlackWhite;
    for (size_t i = 0; i < pages.size(); ++i) {
        std::string name = basePath;
        if (pages.size() >= 2) {
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, "_%02d", static_cast<int>(i));
            name += suffix;
        }
        const cv::Mat& page = pages[i];
        std::string path;
        switch (settings.imgFormat) {
            case kBmp:
                path = WriteWithCodec(name + ".BMP", page) ? name + ".BMP" : "";
                break;
            case kPng:
                path = WriteWithCodec(name + ".PNG", page) ? name + ".PNG" : "";
                break;
            case kTif:
                if (blackAndWhite) {
                    path = WriteBilevelTiff(settings, name, page);
                } else {
                    path = WriteWithCodec(name + ".TIF", page) ? name + ".TIF" : "";
                }
                break;
            case kGif:
                // JPEG data under the ".GIF" name, written there directly so
                // that no ".jpg" is left behind and a failed write reports
                // no file.
                path = WriteJpegAs(settings, name + ".GIF", page);
                break;
            case kJpg:
                path = WriteJpeg(settings, name, page);
                break;
            case kDefault:
            default:
                path = blackAndWhite ? WriteBilevelTiff(settings, name, page)
                                     : WriteJpeg(settings, name, page);
                break;
        }
        if (path.size() >= 5) written.push_back(path);
    }
    return written;
}

}  // namespace velmora
