/*
 * Tests where the program looks for its data files and shared modules. The folder order is checked
 * on fixed inputs, the upward search for the build tree's marker on a temporary tree, and the real
 * lookup through the data folder variable from this test's own build tree.
 */
#include "base/data_locator.h"

#include <gtest/gtest.h>

#include "base/program_path.h"
#include "base/shared_module.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Each case gives an override, the program's folder and the build tree, and the expected search
// order; an empty or null override adds no folder.
TEST(DataLocator, FoldersComeInTheOrderOverrideProgramInstalledBuildTree) {
    struct Case {
        const char* override;
        fs::path program;
        fs::path build;
        std::vector<fs::path> expected;
    };
    const std::vector<Case> cases = {
        {"/opt/data", "/usr/bin", "", {"/opt/data", "/usr/bin", "/usr/share/velmora"}},
        {nullptr,
         "/home/a/velmora/bin",
         "",
         {"/home/a/velmora/bin", "/home/a/velmora/share/velmora"}},
        {"",
         "/src/build/src/cli",
         "/src/build",
         {"/src/build/src/cli", "/src/build/src/share/velmora", "/src/build/share/velmora"}},
        {nullptr, "", "", {}},
    };
    // The last case, with no program folder, expects an empty list: nothing is searched.
    for (const Case& c : cases) {
        EXPECT_EQ(DataFoldersFor(c.override, c.program, c.build), c.expected) << c.program;
    }
}

TEST(DataLocator, TheBuildTreeIsFoundThroughItsMarkerAndOnlyNearby) {
    test::TempDir dir;
    const fs::path deep = dir / "a/b/c/d/e/f";
    fs::create_directories(deep);
    EXPECT_TRUE(FindBuildTreeRoot(deep).empty());
    test::WriteFileBytes(dir / "a/b" / kBuildTreeMarker, "");
    // The marker sits two folders above the start, so the search finds it and returns that folder.
    EXPECT_EQ(FindBuildTreeRoot(dir / "a/b/c/d"), dir / "a/b");
    // Five folders up is too far: an unrelated tree above is not taken.
    EXPECT_TRUE(FindBuildTreeRoot(deep / "g").empty());
}

TEST(DataLocator, ThisTestRunsFromItsBuildTreeAndFindsTheOverrideFirst) {
    ASSERT_FALSE(BuildTreeRoot().empty());
    EXPECT_TRUE(fs::is_regular_file(BuildTreeRoot() / kBuildTreeMarker));
    EXPECT_EQ(ProgramPath().filename(), "velmora_base_tests");

    test::TempDir dir;
    test::WriteFileBytes(dir / "only-here.txt", "x");
    ::setenv(kDataDirVariable, dir.Path().c_str(), 1);
    // With the variable set, its folder is searched before the others, so the file is found there.
    EXPECT_EQ(LocateDataFile("only-here.txt"), dir / "only-here.txt");
    EXPECT_TRUE(LocateDataFile("no-such-file.dat").empty());
    ::unsetenv(kDataDirVariable);
    // Once the variable is unset the file is nowhere else on the search path, so the lookup comes
    // back empty.
    EXPECT_TRUE(LocateDataFile("only-here.txt").empty());
}

TEST(SharedModule, CandidatesAreBesideTheProgramThenInstalledThenBuildTree) {
    const std::vector<std::string> candidates = SharedModuleCandidates("m.so");
    // Exactly three candidates, in the order the test name gives.
    ASSERT_EQ(candidates.size(), 3u);
    EXPECT_EQ(candidates[0], (ProgramFolder() / "m.so").string());
    EXPECT_EQ(candidates[1], (ProgramFolder().parent_path() / "lib/velmora/m.so").string());
    EXPECT_EQ(candidates[2], (BuildTreeRoot() / "lib/velmora/m.so").string());
}

}  // namespace
}  // namespace velmora
