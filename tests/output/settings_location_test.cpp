#include "output/settings_location.h"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Where Sys.ini goes for a program in bin/ of a prefix: beside a portable
// copy, never into an installed copy's program folder, even a writable one
// (root running /usr/bin/velmora-cli), unless a Sys.ini is already there.
TEST(SettingsLocation, BesideAPortableCopyNeverBesideAnInstalledOne) {
    test::TempDir dir;
    const fs::path config = dir / "config";
    const fs::path portable = dir / "portable" / "bin";
    const fs::path installed = dir / "usr" / "bin";
    fs::create_directories(portable);
    fs::create_directories(installed);
    fs::create_directories(dir / "usr" / "share" / "velmora");

    EXPECT_EQ(SettingsPathFor(portable, config), portable / "Sys.ini");
    EXPECT_EQ(SettingsPathFor(installed, config), config / "Velmora" / "Sys.ini");
    test::WriteFileBytes(installed / "Sys.ini", "");
    EXPECT_EQ(SettingsPathFor(installed, config), installed / "Sys.ini")
        << "a copy set up with its own Sys.ini keeps using it";

    ::chmod(portable.c_str(), 0555);
    if (::access(portable.c_str(), W_OK) != 0) {  // root writes anyway
        EXPECT_EQ(SettingsPathFor(portable, config), config / "Velmora" / "Sys.ini");
    }
    ::chmod(portable.c_str(), 0755);
    EXPECT_EQ(SettingsPathFor("", config), config / "Velmora" / "Sys.ini");
}

}  // namespace
}  // namespace velmora
