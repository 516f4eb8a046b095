#include <gtest/gtest.h>

#include <string>

#include "cli_process_fixture.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

// Every library loaded when the program starts costs each run its mapping
// and relocation, and a one-photo command such as barcode is mostly start.
// Libraries that only some commands use are opened on first use
// (base/lazy_library.h); a new direct link to one of them would quietly
// bring the cost back.
TEST(StartUpTest, LibrariesOfSomeCommandsAreNotLoadedAtStart) {
    // The dynamic loader's list of what it loads for the program (as ldd).
    int status = -1;
    const std::string loaded = test::RunCommand(
        "LD_TRACE_LOADED_OBJECTS=1 " + test::ShellQuote(test::CliProgram()), &status);
    ASSERT_EQ(status, 0);
    // The listing is the real one: the libraries every command needs are in it.
    ASSERT_NE(loaded.find("libopencv_core"), std::string::npos) << loaded;
    ASSERT_NE(loaded.find("libzbar"), std::string::npos) << loaded;
    for (const char* soname : {VELMORA_TIFF_SONAME, VELMORA_HPDF_SONAME, VELMORA_FREETYPE_SONAME,
                               VELMORA_FONTCONFIG_SONAME, VELMORA_ALSA_SONAME}) {
        EXPECT_EQ(loaded.find(soname), std::string::npos) << soname << " is loaded at start";
    }
}

}  // namespace
}  // namespace velmora
