// Plays the program that receives captured file names from the station.
//
//   velmora-handoff-receiver [--socket-dir DIR] [--block NAME] [--count N] [--request]
//
// Creates the shared block (256 bytes, default /TavrixImageDataMap), listens
// on "Image" and prints "path: <path>" for every notice (message 0x501) it
// receives, reading the path from the block. With --request it first asks
// the station for the newest path (message 0x500 to "Velmora") and prints
// "answer: <n>". It prints "ready" once listening, and ends after N notices
// or on SIGINT/SIGTERM, removing the block and its socket.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "peer_socket.h"

namespace {

constexpr std::size_t kBlockSize = 256;
constexpr std::uint32_t kPublishRequest = 0x500;
constexpr std::uint32_t kNotice = 0x501;

int Usage() {
    std::fprintf(stderr,
                 "usage: velmora-handoff-receiver [--socket-dir DIR] [--block NAME] [--count N] "
                 "[--request]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string folderOption;
    std::string blockName = "/TavrixImageDataMap";
    long count = -1;
    bool request = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--socket-dir" && i + 1 < argc) {
            folderOption = argv[++i];
        } else if (argument == "--block" && i + 1 < argc) {
            blockName = argv[++i];
        } else if (argument == "--count" && i + 1 < argc) {
            count = std::strtol(argv[++i], nullptr, 10);
        } else if (argument == "--request") {
            request = true;
        } else {
            return Usage();
        }
    }
    const std::string folder = peer::SocketFolder(folderOption);
    if (folder.empty()) return 1;
    peer::InstallStopHandlers();

    // The receiver makes the block; the station only writes into it.
    const int block = shm_open(blockName.c_str(), O_RDWR | O_CREAT, 0600);
    if (block < 0 || ftruncate(block, kBlockSize) != 0) {
        std::fprintf(stderr, "cannot create the shared block %s: %s\n", blockName.c_str(),
                     std::strerror(errno));
        return 1;
    }
    void* mapped = mmap(nullptr, kBlockSize, PROT_READ, MAP_SHARED, block, 0);
    close(block);
    if (mapped == MAP_FAILED) {
        shm_unlink(blockName.c_str());
        return 1;
    }
    const char* text = static_cast<const char*>(mapped);

    const int listener = peer::ListenOn(folder, "Image");
    if (listener < 0) {
        munmap(mapped, kBlockSize);
        shm_unlink(blockName.c_str());
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    int status = 0;
    if (request) {
        const int station = peer::ConnectTo(folder, "Velmora");
        std::int32_t answer = 0;
        if (station < 0 || !peer::SendMessage(station, {kPublishRequest, 0, 0}) ||
            !peer::ReadAnswer(station, answer, 5000)) {
            std::fprintf(stderr, "the station did not answer\n");
            status = 1;
            count = 0;
        } else {
            std::printf("answer: %d\n", answer);
            std::fflush(stdout);
        }
        if (station >= 0) close(station);
    }

    long notices = 0;
    while (!peer::stopRequested && (count < 0 || notices < count)) {
        const int connection = peer::AcceptWithin(listener, 200);
        if (connection < 0) continue;
        peer::Message message{};
        const bool got = peer::ReadMessage(connection, message, 2000);
        close(connection);
        if (!got || message.message != kNotice) continue;
        // The block holds at most 255 bytes and a zero; never read past it.
        std::printf("path: %s\n", std::string(text, strnlen(text, kBlockSize)).c_str());
        std::fflush(stdout);
        ++notices;
    }

    close(listener);
    unlink((folder + "/Image").c_str());
    munmap(mapped, kBlockSize);
    shm_unlink(blockName.c_str());
    return status;
}
