#include "station/station_lock.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace velmora {
namespace {

TEST(StationLock, OneStationPerSettingsFileUntilItEnds) {
    test::TempDir dir;
    CStationLock first;
    EXPECT_EQ(first.Acquire(dir / "Sys.ini"), CStationLock::Status::kHeld);
    {
        // flock locks belong to the open file: a second open, as a second
        // process makes, is refused.
        CStationLock second;
        EXPECT_EQ(second.Acquire(dir / "Sys.ini"), CStationLock::Status::kInUse);
        EXPECT_FALSE(second.Held());
        CStationLock other;
        EXPECT_EQ(other.Acquire(dir / "Other.ini"), CStationLock::Status::kHeld);
    }
    first = CStationLock();
    CStationLock next;
    EXPECT_EQ(next.Acquire(dir / "Sys.ini"), CStationLock::Status::kHeld);
    EXPECT_EQ(CStationLock().Acquire(dir / "missing" / "Sys.ini"),
              CStationLock::Status::kUnavailable);
}

}  // namespace
}  // namespace velmora
