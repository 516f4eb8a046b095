/*
 * Tests the camera model tables. Camera pair selection reads 16-character entries as document VID,
 * document PID, portrait VID and portrait PID, and the first entry whose document pair is present
 * wins. Model defaults fill only unset sizes and DPI, and unknown models are refused. The
 * resolution list keeps distinct capabilities, each with its first index, and appends extra sizes
 * for some models.
 */
#include "camera/camera_models.h"

#include <gtest/gtest.h>

#include <set>

namespace velmora {
namespace {

TEST(CameraPair, FirstPresentEntryInTableOrderWins) {
    const std::vector<std::string> table = {"3C4DA3E80C456366", "short", "3C4D1A2B0C450001",
                                            "3C4D1B2C0C456366"};
    // Only document pairs are listed here. The pick succeeds anyway, so the portrait half of an
    // entry is not required to be present.
    std::set<std::string> present = {"3C4D/1A2B", "3C4D/1B2C"};
    // The callback receives the PID first and then the VID.
    auto count = [&](const std::string& pid, const std::string& vid) {
        return present.count(vid + "/" + pid) ? 1 : 0;
    };
    // The first entry's document pair 3C4D/A3E8 is absent and "short" cannot be split, so the
    // third entry wins over the also-present fourth.
    std::optional<CameraIdentity> identity = SelectCameraPair(table, count);
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->docVid, "3C4D");
    EXPECT_EQ(identity->docPid, "1A2B");
    EXPECT_EQ(identity->porVid, "0C45");
    EXPECT_EQ(identity->porPid, "0001");
    present.clear();
    EXPECT_FALSE(SelectCameraPair(table, count));
    EXPECT_FALSE(SelectCameraPair({}, count));
}

TEST(ModelDefaults, TableAppliesOnlyToUnsetSizes) {
    struct Case {
        std::string vid, pid;
        int width, height, dpi, index;
    } cases[] = {
        {"3C4D", "1A2B", 2592, 1944, 215, 0}, {"3c4d", "a1f4", 2592, 1944, 215, 1},
        {"3C4D", "2B1A", 2592, 1944, 215, 0}, {"3C4D", "1B2C", 2592, 1944, 215, 0},
        {"3C4D", "A3E8", 3742, 2806, 310, 3}, {"3C4D", "53E8", 3742, 2806, 310, 3},
        {"1772", "1012", 3840, 2748, 310, 5}, {"3C4D", "A320", 3264, 2448, 270, 2},
        {"3C4D", "A4B0", 4000, 3000, 330, 4},
    };
    for (const Case& c : cases) {
        SystemSettings settings;
        settings.docVid = c.vid;
        settings.docPid = c.pid;
        ASSERT_TRUE(ApplyModelDefaults(settings)) << c.vid << c.pid;
        EXPECT_EQ(settings.docCamWidth, c.width) << c.pid;
        EXPECT_EQ(settings.docCamHeight, c.height) << c.pid;
        EXPECT_EQ(settings.xDpi, c.dpi) << c.pid;
        EXPECT_EQ(settings.yDpi, c.dpi) << c.pid;
        EXPECT_EQ(ModelIndex(c.vid, c.pid), c.index) << c.pid;
    }
}

TEST(ModelDefaults, StoredSizeSkipsTheTableAndUnknownModelsStopStartUp) {
    SystemSettings stored;
    stored.docVid = "3C4D";
    stored.docPid = "A3E8";
    stored.docCamWidth = 1600;
    stored.docCamHeight = 1200;
    stored.xDpi = 150;
    // Width, height and xDpi were already set and are kept. The portrait size, left unset, still
    // gets 640 x 480.
    EXPECT_TRUE(ApplyModelDefaults(stored));
    EXPECT_EQ(stored.docCamWidth, 1600);
    EXPECT_EQ(stored.xDpi, 150);
    EXPECT_EQ(stored.porCamWidth, 640);
    EXPECT_EQ(stored.porCamHeight, 480);

    SystemSettings unknown;
    unknown.docVid = "046D";
    unknown.docPid = "0825";
    unknown.porCamWidth = 320;
    unknown.porCamHeight = 240;
    EXPECT_FALSE(ApplyModelDefaults(unknown));
    EXPECT_EQ(unknown.docCamWidth, -1);
    EXPECT_EQ(unknown.porCamWidth, 320);  // a chosen portrait size stays
    // An unknown model gets index 0, the same index as the first model in the table.
    EXPECT_EQ(ModelIndex("046D", "0825"), 0);
}

TEST(ResolutionList, DistinctCapabilitiesThenTheModelsExtraSizes) {
    const std::vector<cv::Size> caps = {{2592, 1944}, {1280, 960}, {2592, 1944}, {640, 480}};
    using E = ResolutionEntry;
    struct Case {
        std::string pid;
        std::vector<E> extra;
    } cases[] = {
        {"1A2B", {}},
        {"A3E8", {{3742, 2806, -1}}},
        {"53E8", {{3742, 2806, -1}, {3264, 2448, -1}}},
        {"A4B0", {{3742, 2806, -1}, {4000, 3000, -1}}},
    };
    for (const Case& c : cases) {
        // The second 2592 x 1944 is dropped, and each kept size has its index in caps, so 640 x
        // 480 has index 3, not 2. Extra sizes have index -1.
        std::vector<E> expected = {{2592, 1944, 0}, {1280, 960, 1}, {640, 480, 3}};
        expected.insert(expected.end(), c.extra.begin(), c.extra.end());
        EXPECT_EQ(BuildResolutionList("3C4D", c.pid, caps), expected) << c.pid;
    }
    // With no capabilities the list is empty, even for a model that has extra sizes.
    EXPECT_TRUE(BuildResolutionList("3C4D", "A4B0", {}).empty());
}

}  // namespace
}  // namespace velmora
