#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace velmora {

// The environment variable that, when set, names the first folder every
// data file is looked for in.
inline constexpr const char* kDataDirVariable = "VELMORA_DATA_DIR";

// The one place the program's read-only data (data.dat, the OCR template,
// the sample scenes, sounds, translations) is looked up. `name` is relative
// ("data.dat", "scenes", "translations/velmora_en.qm"). The folders, in
// order:
//   1. $VELMORA_DATA_DIR, when set;
//   2. the program's own folder (a portable copy carries its data beside it);
//   3. <program folder>/../share/velmora, the installed layout, relative to
//      the program so an installed copy can be moved and never sees a build
//      tree;
//   4. <build root>/share/velmora for a program run from a build tree (see
//      BuildTreeRoot).
// No absolute path is compiled in.
std::vector<std::filesystem::path> DataFolders();

// The first existing file or folder called `name` in DataFolders(); empty
// when there is none.
std::filesystem::path LocateDataFile(std::string_view name);

// The build tree the running program was built in (FindBuildTreeRoot of its
// folder); empty for an installed program.
const std::filesystem::path& BuildTreeRoot();
inline constexpr const char* kBuildTreeMarker = "VelmoraBuildTree.txt";

// The nearest of `start` and up to four of its parents that holds the marker
// file the build writes into its root; empty when none does.
std::filesystem::path FindBuildTreeRoot(const std::filesystem::path& start);

// DataFolders() for a given override (null or empty when unset), program
// folder and build root (either may be empty).
std::vector<std::filesystem::path> DataFoldersFor(const char* overrideFolder,
                                                  const std::filesystem::path& programFolder,
                                                  const std::filesystem::path& buildRoot);

}  // namespace velmora
