/*
 * Tests CSettingsKeeper over a live SystemSettings. Changed marks the settings as pending, and
 * Flush writes them to the ini file; pending clears only when that write succeeds.
 */
#include "station/settings_keeper.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace velmora {
namespace {

using test::TempDir;

TEST(SettingsKeeper, AChoiceIsInTheFileOnceFlushedNotAtExit) {
    TempDir dir;
    SystemSettings live;
    live.ini = IniFile(dir / "Sys.ini");
    live.Load();
    CSettingsKeeper keeper(live);
    // With nothing pending, Flush still succeeds.
    EXPECT_TRUE(keeper.Flush()) << "nothing changed, nothing to write";

    live.pdfOrTif = DocumentMode::kPdf;
    live.recognize = true;
    live.documentRect = {120, 80, 1900, 1400};
    keeper.Changed();
    EXPECT_TRUE(keeper.Pending());
    ASSERT_TRUE(keeper.Flush());
    EXPECT_FALSE(keeper.Pending());

    // What a station started after a power cut reads.
    SystemSettings next;
    // A second SystemSettings loading the same file sees the values that Flush wrote.
    next.ini = IniFile(dir / "Sys.ini");
    next.Load();
    EXPECT_EQ(next.pdfOrTif, DocumentMode::kPdf);
    EXPECT_TRUE(next.recognize);
    EXPECT_EQ(next.documentRect, (IntRect{120, 80, 1900, 1400}));
}

TEST(SettingsKeeper, AFileThatRefusesTheChangeKeepsItPending) {
    TempDir dir;
    // The settings file's folder is a plain file: nothing can be written there.
    test::WriteFileBytes(dir / "blocked", "x");
    SystemSettings live;
    // The ini file's parent is a regular file, so the write fails and the change stays pending for
    // a later Flush.
    live.ini = IniFile(dir / "blocked" / "Sys.ini");
    CSettingsKeeper keeper(live);
    live.merge = true;
    keeper.Changed();
    EXPECT_FALSE(keeper.Flush());
    EXPECT_TRUE(keeper.Pending());
}

}  // namespace
}  // namespace velmora
