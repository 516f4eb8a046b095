// libFuzzer target: any byte string as a template file. The load must end
// in success or failure without a crash, an out-of-bounds access or an
// allocation the file's size does not justify; a loaded classifier must
// survive a recognition.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "recognition/classifier_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = [] {
        char name[] = "/tmp/velmora-fuzz-tpl-XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) {
            close(fd);
        }
        return std::string(name);
    }();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        return 0;
    }
    if (size > 0) {
        std::fwrite(data, 1, size, f);
    }
    std::fclose(f);
    std::unique_ptr<velmora::COCRInterface> classifier = velmora::LoadClassifier(path);
    if (classifier) {
        std::vector<uint8_t> character(24 * 24, 0);
        for (int i = 4; i < 20; ++i) {
            character[i * 24 + 12] = 200;  // a vertical stroke
            character[12 * 24 + i] = 180;  // and a horizontal one
        }
        std::vector<velmora::OcrCandidate> out;
        classifier->Recognize(character.data(), 24, 24, 3, out);
    }
    return 0;
}
