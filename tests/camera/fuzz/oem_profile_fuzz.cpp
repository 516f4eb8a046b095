// libFuzzer entry: any byte string handed to the profile reader must load
// or stop quietly, never crash, hang or allocate past the input's size.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "camera/oem_profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    velmora::COemProfile profile;
    profile.LoadProfileBytes(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
