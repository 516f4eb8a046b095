#include <gtest/gtest.h>

#include <cmath>

#include "base/lazy_library.h"

namespace velmora {
namespace {

TEST(LazyLibraryTest, FindsTheLibrarysOwnFunction) {
    CLazyLibrary maths("libm.so.6");
    void* cosine = maths.Symbol("cos");
    EXPECT_EQ(cosine, reinterpret_cast<void*>(static_cast<double (*)(double)>(&std::cos)));
    // Looked up again, from the library already open.
    EXPECT_EQ(maths.Symbol("cos"), cosine);
}

// A broken installation ends the program with the reason, as the dynamic
// loader does when a linked library is missing.
TEST(LazyLibraryDeathTest, AMissingLibraryOrFunctionEndsTheProgramWithTheReason) {
    EXPECT_DEATH(CLazyLibrary("libvelmora-no-such-library.so.0").Symbol("f"),
                 "cannot load libvelmora-no-such-library\\.so\\.0");
    EXPECT_DEATH(CLazyLibrary("libm.so.6").Symbol("velmora_no_such_function"),
                 "velmora_no_such_function libm\\.so\\.6");
}

}  // namespace
}  // namespace velmora
