#include <chrono>
#include <ostream>


#include "cli/commands.h"
#include "cli/image_input.h"
#include "recognition/barcode_scanner.h"

namespace velmora::cli {

// velmora-cli barcode [--time] IMAGE...: one line "TYPE<TAB>DATA" per code;
// --time adds "time_ms<TAB>MS<TAB>IMAGE" on standard error with the time
// spent decoding (comparison scripts use it).
int RunBarcode(CommandContext& context) {
    bool showTime = false;
    std::vector<std::string> images;
    for (const std::string& arg : context.args) {
        if (arg == "--time") {
            showTime = true;
        } else {
            images.push_back(arg);
        }
    }
    if (images.empty()) {
        context.err << "usage: velmora-cli barcode [--time] IMAGE...\n";
        return 2;
    }
    int status = 0;
    for (const std::string& path : images) {
        const cv::Mat page = ReadFrame(path, "barcode", context.err);
        if (page.empty()) {
            status = 1;
            continue;
        }
        std::vector<std::string> results;
        const auto start = std::chrono::steady_clock::now();
        const bool scanned = ScanBarcodes(page, results, BarcodeParameters{}, false);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        if (!scanned) status = 1;
        for (size_t i = 0; i + 1 < results.size(); i += 2) {
            context.out << results[i] << '\t' << results[i + 1] << '\n';
        }
        if (showTime) {
            context.err << "time_ms\t" << std::chrono::duration<double, std::milli>(elapsed).count()
                        << '\t' << path << '\n';
        }
    }
    return status;
}

}  // namespace velmora::cli
