// Plays the program that receives captured file names from the station.
//
//   velmora-handoff-receiver [--socket-dir DIR] [--block NAME] [--count N] [--request]
//
// Creates the shared block (256 bytes, default /TavrixImageDataMap, or
// NAME-UID when another user holds that name), listens
// on "Image" and prints "path: <path>" for every notice (message 0x501) it
// receives, reading the path from the block. With --request it first asks
// the station for the newest path (message 0x500 to "Velmora") and prints
// "answer: <n>". It prints "ready" once listening, and ends after N notices
// or on SIGINT/SIGTERM, removing the block and its socket.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// Exclusive create of `name`, replacing a leftover of this user once; -1
// with errno EEXIST when another user holds the name.
int CreateExclusively(const std::string& name) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int block = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        if (block >= 0 || errno != EEXIST) return block;
        struct stat info {};
        const int existing = shm_open(name.c_str(), O_RDONLY, 0);
        const bool ours = existing >= 0 && fstat(existing, &info) == 0 && info.st_uid == getuid();
        if (existing >= 0) close(existing);
        if (!ours) break;
        shm_unlink(name.c_str());  // an earlier receiver's leftover
    }
    errno = EEXIST;
    return -1;
}

// Creates the block exclusively, so that it is ours and nobody else's. One
// another user made first (any local user can) is left alone, and the
// per-user name, NAME-UID, which the station looks for first, is made
// instead. `name` becomes the name actually created. -1 with errno on failure.
int CreateOwnBlock(std::string& name) {
    const int block = CreateExclusively(name);
    if (block >= 0 || errno != EEXIST) return block;
    const std::string own = name + "-" + std::to_string(getuid());
    std::fprintf(stderr, "the shared block %s belongs to another user; using %s instead\n",
                 name.c_str(), own.c_str());
    name = own;
    return CreateExclusively(name);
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
    const int block = CreateOwnBlock(blockName);
    if (block < 0 || ftruncate(block, kBlockSize) != 0) {
        std::fprintf(stderr, "cannot create the shared block %s: %s\n", blockName.c_str(),
                     std::strerror(errno));
        if (block >= 0) shm_unlink(blockName.c_str());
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
