#pragma once

#include <functional>
#include <string>

namespace velmora {

// Where a library shows the operator one of its fixed messages. The desktop
// window turns it into a message box, the command line into a line on
// standard error; an empty sink drops the message.
using MessageSink = std::function<void(const std::string& message)>;

inline void ShowMessage(const MessageSink& sink, const std::string& message) {
    if (sink) sink(message);
}

}  // namespace velmora
