// Plays the companion program that may own the camera.
//
//   velmora-handoff-companion [--socket-dir DIR] [--answer N] [--hang]
//
// Listens on "TavrixServer" and answers each camera check (message 1109)
// with N (default 51, "the camera is free"; anything else means "in use").
// With --hang it takes the message and never answers, as a hung program
// would. Prints "ready" once listening and "check" for every check; ends on
// SIGINT/SIGTERM, removing its socket.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "peer_socket.h"

namespace {

constexpr std::uint32_t kCameraCheck = 1109;

int Usage() {
    std::fprintf(stderr,
                 "usage: velmora-handoff-companion [--socket-dir DIR] [--answer N] [--hang]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string folderOption;
    long answer = 51;
    bool hang = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--socket-dir" && i + 1 < argc) {
            folderOption = argv[++i];
        } else if (argument == "--answer" && i + 1 < argc) {
            answer = std::strtol(argv[++i], nullptr, 10);
        } else if (argument == "--hang") {
            hang = true;
        } else {
            return Usage();
        }
    }
    const std::string folder = peer::SocketFolder(folderOption);
    if (folder.empty()) return 1;
    peer::InstallStopHandlers();
    const int listener = peer::ListenOn(folder, "TavrixServer");
    if (listener < 0) return 1;
    std::printf("ready\n");
    std::fflush(stdout);

    std::vector<int> held;  // connections a hung companion never answers
    while (!peer::stopRequested) {
        const int connection = peer::AcceptWithin(listener, 200);
        if (connection < 0) continue;
        peer::Message message{};
        if (!peer::ReadMessage(connection, message, 2000) || message.message != kCameraCheck) {
            close(connection);
            continue;
        }
        std::printf("check\n");
        std::fflush(stdout);
        if (hang) {
            held.push_back(connection);
            continue;
        }
        peer::SendAnswer(connection, static_cast<std::int32_t>(answer));
        close(connection);
    }
    for (int connection : held) close(connection);
    close(listener);
    unlink((folder + "/TavrixServer").c_str());
    return 0;
}
