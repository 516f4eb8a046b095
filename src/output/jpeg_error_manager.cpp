/*
 * Adapts libjpeg's standard error manager so fatal errors long-jump to the caller's setjmp and
 * messages are silenced; JpegMessage formats the last message as text.
 */
#include "output/jpeg_error_manager.h"

namespace velmora {

namespace {

void DropJpegMessage(j_common_ptr /*info*/) {}

}  // namespace

std::string JpegMessage(j_common_ptr info) {
    char text[JMSG_LENGTH_MAX] = {};
    (*info->err->format_message)(info, text);
    return text;
}

void JumpOnJpegError(j_common_ptr info) {
    // Valid because base is the struct's first member.
    auto* manager = reinterpret_cast<JpegErrorManager*>(info->err);
    std::longjmp(manager->jump, 1);
}

jpeg_error_mgr* InitJpegErrors(JpegErrorManager& manager) {
    jpeg_error_mgr* errors = jpeg_std_error(&manager.base);
    errors->error_exit = JumpOnJpegError;
    errors->output_message = DropJpegMessage;
    return errors;
}

}  // namespace velmora
