#pragma once

#include <csetjmp>
#include <cstdio>
#include <string>

#include <jpeglib.h>

namespace velmora {

// libjpeg reports fatal errors through error_exit, which must not return;
// jumping back to the caller's setjmp is the library's documented way out.
// Everything between that setjmp and the last library call must use only
// plain locals, so that the jump skips no destructor.
struct JpegErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// Fills `manager` so that fatal errors jump to manager.jump and messages
// are dropped (failures are the caller's return value); returns what
// belongs in the codec's `err`.
jpeg_error_mgr* InitJpegErrors(JpegErrorManager& manager);

// The text of the library's last message (the reason of a failure).
std::string JpegMessage(j_common_ptr info);

// The error_exit of InitJpegErrors, for handlers that end in it.
[[noreturn]] void JumpOnJpegError(j_common_ptr info);

}  // namespace velmora
