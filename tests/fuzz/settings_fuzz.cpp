// libFuzzer target: any byte string as the settings file. Reading it, loading
// every key with its read rules, writing keys back and reading the result
// must end without a crash, an out-of-bounds access or an allocation the
// file's size does not justify; a file that is refused is never changed.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "output/ini_file.h"
#include "output/system_settings.h"

namespace {

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = [] {
        char name[] = "/tmp/velmora-fuzz-ini-XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        // The default folder must not be made in the user's pictures.
        setenv("XDG_PICTURES_DIR", "/tmp/velmora-fuzz-pictures", 1);
        return std::string(name);
    }();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    velmora::SystemSettings settings;
    if (!settings.ini.EnsureFile(path)) return 0;
    const bool refused = settings.ini.GetProblem() != velmora::IniFile::Problem::kNone ||
                         !settings.ini.WriteRefusal().empty();
    // Load reads every key and saves them all back.
    settings.Load();
    settings.index = 12345;
    const bool stored = settings.StoreRunningNumber();
    if (refused && FileBytes(path) != bytes) std::abort();  // a refused file was changed
    // What was written reads back as written.
    velmora::IniFile again(path);
    again.Reload();
    if (stored && again.ReadString("IMAGE", "INDEX") != "12345") {
        std::abort();
    }
    return 0;
}
