#pragma once

// What both stand-in peers need: the socket folder, the 12-byte messages,
// a listening socket and bounded reads. Written from the README's
// description of the hand-off channel.

#include <cstdint>
#include <string>

namespace peer {

struct Message {
    std::uint32_t message;
    std::uint32_t wParam;
    std::uint32_t lParam;
};

// --socket-dir when given, else $XDG_RUNTIME_DIR; "" (with a message on
// standard error) when neither is set.
std::string SocketFolder(const std::string& option);

// Listens on folder/name, replacing a socket nobody answers on any more.
// -1 on failure (with a message on standard error).
int ListenOn(const std::string& folder, const std::string& name);
// Connects to folder/name; -1 when nobody listens.
int ConnectTo(const std::string& folder, const std::string& name);

// Waits up to timeoutMs for a connection (or for stop to be set); -1 on
// timeout.
int AcceptWithin(int listener, int timeoutMs);
// Reads exactly `size` bytes within timeoutMs; false on timeout or hang-up.
bool ReadFully(int fd, void* buffer, std::size_t size, int timeoutMs);
bool WriteFully(int fd, const void* buffer, std::size_t size);

bool ReadMessage(int fd, Message& message, int timeoutMs);
bool SendMessage(int fd, const Message& message);
bool ReadAnswer(int fd, std::int32_t& answer, int timeoutMs);
bool SendAnswer(int fd, std::int32_t answer);

// Set by SIGINT and SIGTERM once InstallStopHandlers ran.
extern volatile int stopRequested;
void InstallStopHandlers();

}  // namespace peer
