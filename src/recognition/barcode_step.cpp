#include "recognition/barcode_step.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "base/atomic_file.h"
#include "recognition/barcode_scanner.h"
#include "recognition/text_codec.h"

namespace velmora {

namespace {

std::string FolderPart(const std::string& basePath) {
    const size_t slash = basePath.rfind('/');
    return slash == std::string::npos ? std::string() : basePath.substr(0, slash + 1);
}

// Whether a file `path` could be created: a file that already exists there
// counts as yes and is left alone; a probe file made here is removed again.
bool CanCreateFile(const std::string& path) {
    const int fd = open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0) return errno == EEXIST;
    close(fd);
    unlink(path.c_str());
    return true;
}

}  // namespace

std::string RunBarcodeStep(const SystemSettings& settings, const std::vector<cv::Mat>& pages,
                           const std::string& basePath, std::vector<std::string>& barcodeNames,
                           const MessageSink& showMessage) {
    if (!settings.recognize) return basePath;

    std::vector<std::string> results;
    std::vector<std::string> pairs;
    for (const cv::Mat& page : pages) {
        ScanBarcodes(page, pairs, BarcodeParameters{131, 30},
                     settings.color == ColorMode::kBlackWhite);
        results.insert(results.end(), pairs.begin(), pairs.end());
    }

    // Merged or collected pages: the codes become candidate document names.
    if (settings.merge || settings.pdfOrTif != DocumentMode::kNone) {
        for (size_t i = 1; i < results.size(); i += 2) {
            if (IsUsableAsFileName(results[i])) barcodeNames.push_back(results[i]);
        }
        return basePath;
    }

    if (results.empty()) {
        ShowMessage(showMessage, "没有识别出条形码！");
        return basePath;
    }

    if (settings.barcodeToFile) {
        // A new capture's text file, like its pages, never replaces a file:
        // a taken name gets the next free one.
        std::string json;
        if (BarcodesToJson(results, json)) {
            const std::string textPath = WriteFileAtomically(
                basePath + ".txt", Utf8ToSystemCodePage(json), NameClash::kNextFreeName);
            if (!textPath.empty()) ShowMessage(showMessage, "条码内容保存在 " + textPath + " !");
        }
        return basePath;
    }

    // The first code names the pages, when it is a plain file name that can
    // be created in the output folder.
    const std::string& data = results[1];
    const std::string namedPath = FolderPart(basePath) + Utf8ToSystemCodePage(data);
    if (!IsUsableAsFileName(data) || !CanCreateFile(namedPath + ".txt")) {
        ShowMessage(showMessage, "条码中含有特殊字符不能作为文件名");
        return basePath;
    }
    return namedPath;
}

}  // namespace velmora
