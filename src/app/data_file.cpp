#include "app/data_file.h"

#include <cstdlib>
#include <system_error>

namespace velmora {

namespace fs = std::filesystem;

namespace {

bool IsRegularFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

fs::path ProgramFolder() {
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : program.parent_path();
}

}  // namespace

fs::path LocateAppDataFile(const std::string& name) {
    // The variable for every data file first, then beside the program
    // (portable use), the installed share folder relative to the program,
    // and the build tree's share folder for a program run from there.
    if (const char* dataDir = std::getenv("VELMORA_DATA_DIR"); dataDir && *dataDir) {
        if (IsRegularFile(fs::path(dataDir) / name)) return fs::path(dataDir) / name;
    }
    const fs::path folder = ProgramFolder();
    if (folder.empty()) return {};
    for (const fs::path& candidate : {folder / name, folder / ".." / "share" / "velmora" / name}) {
        if (IsRegularFile(candidate)) return candidate.lexically_normal();
    }
    fs::path dir = folder;
    for (int up = 0; up <= 4 && !dir.empty(); ++up, dir = dir.parent_path()) {
        if (IsRegularFile(dir / "CMakeCache.txt")) {
            const fs::path built = dir / "share" / "velmora" / name;
            return IsRegularFile(built) ? built : fs::path();
        }
        if (dir == dir.root_path()) break;
    }
    return {};
}

}  // namespace velmora
