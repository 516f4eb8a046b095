/*
 * Runs the station's end of the hand-off. Start checks the socket folder and listens under the
 * station's name. Answer routes a publish request to Publish, which writes the newest file's path
 * into the shared block and then posts a path notice to the receiver. CheckCompanion asks the
 * companion at start-up whether the camera is free. The folder is fixed at construction, from the
 * config or $XDG_RUNTIME_DIR, and checked again before each outgoing connection, so a folder that
 * has become unusable since start gets no messages.
 */
#include "station/handoff_service.h"

#include "base/log.h"
#include "station/shared_block.h"

namespace velmora {

using namespace handoff;

namespace {

// Log wording for a folder status. Start calls it only when the status is not kUsable.
const char* FolderProblem(FolderStatus status) {
    switch (status) {
        case FolderStatus::kUnset:
            return "is not set";
        case FolderStatus::kMissing:
            return "is missing";
        case FolderStatus::kNotOwned:
            return "belongs to another user";
        case FolderStatus::kTooOpen:
            return "is writable by others";
        case FolderStatus::kPathTooLong:
            return "is too long for socket names";
        case FolderStatus::kUsable:
            break;
    }
    return "is usable";
}

}  // namespace

// m_config is declared before m_folder, so it is built first and m_folder may read it. An empty
// configured folder takes the environment's runtime folder, which may itself be empty; that later
// reports kUnset.
CHandoffService::CHandoffService(Config config)
    : m_config(std::move(config)),
      m_folder(m_config.socketFolder.empty() ? RuntimeFolderFromEnvironment()
                                             : m_config.socketFolder) {}

CHandoffService::StartStatus CHandoffService::Start() {
    // Stopping first means a repeated Start closes the previous listener, and removes its socket
    // file, before listening again.
    Stop();
    const FolderStatus folder = CheckSocketFolder(m_folder);
    if (folder != FolderStatus::kUsable) {
        // Never a fall-back to a shared folder such as /tmp, where another
        // user could take the names.
        LogDiagnostic("hand-off: no channel, the runtime folder \"" + m_folder.string() + "\" " +
                      FolderProblem(folder));
        return StartStatus::kNoFolder;
    }
    // Every other listen status, such as kNotSocket when a non-socket file holds the name, becomes
    // kFailed.
    switch (m_listener.Listen(m_folder, kStationSocket)) {
        case ListenStatus::kListening:
            return StartStatus::kListening;
        case ListenStatus::kInUse:
            LogDiagnostic("hand-off: no channel, another station listens already");
            return StartStatus::kInUse;
        default:
            LogDiagnostic("hand-off: no channel, cannot listen in " + m_folder.string());
            return StartStatus::kFailed;
    }
}

void CHandoffService::Stop() { m_listener.Close(); }

std::int32_t CHandoffService::Answer(const Message& message) {
    // Any other message is answered 0, the same value as kPublished.
    return message.message == kPublishRequest ? Publish() : 0;
}

std::int32_t CHandoffService::Publish() {
    // The block result decides the answer: kForeign and kNoBlock answer kNoSharedBlock (2) with no
    // notice. kUnmappable answers kPublished (0), also without a notice. Only kWritten goes on to
    // post.
    switch (PublishPathToBlocks(m_config.blockName, m_newestFile)) {
        case BlockWrite::kForeign:
            // Someone else made the well-known block first: our file names
            // never go to them, and the operator's log says why nothing came.
            LogDiagnostic("hand-off: the shared block " + m_config.blockName +
                          " belongs to another user and was not written; a receiver of this "
                          "user creates " +
                          PerUserBlockName(m_config.blockName) + " instead");
            return kNoSharedBlock;
        case BlockWrite::kNoBlock:
            return kNoSharedBlock;
        case BlockWrite::kUnmappable:
            LogDiagnostic("hand-off: the shared block " + m_config.blockName + " cannot be mapped");
            return kPublished;
        case BlockWrite::kWritten:
            break;
    }
    // The folder may have changed since Start. If it is no longer usable, the path is already in
    // the block but no notice is posted, and the answer stays 0.
    if (CheckSocketFolder(m_folder) != FolderStatus::kUsable) return kPublished;
    const PeerStatus notice =
        PostToPeer(m_folder, kReceiverSocket, {kPathNotice, 0, 0}, m_config.noticeLimit);
    // kNoPeer, meaning no receiver listening, is not logged. Only a receiver that was reached but
    // did not take the notice within noticeLimit is logged. The answer is 0 either way.
    if (notice == PeerStatus::kTimedOut || notice == PeerStatus::kFailed) {
        LogDiagnostic("hand-off: the receiver did not take the notice");
    }
    return kPublished;
}

CHandoffService::CompanionAnswer CHandoffService::CheckCompanion() const {
    if (CheckSocketFolder(m_folder) != FolderStatus::kUsable) return CompanionAnswer::kNoCompanion;
    const SendResult result =
        SendToPeer(m_folder, kCompanionSocket, {kCameraCheck, 0, 0}, m_config.companionLimit);
    switch (result.status) {
        case PeerStatus::kNoPeer:
            return CompanionAnswer::kNoCompanion;
        case PeerStatus::kAnswered:
            // Only exactly kCameraFree (51) counts as free; any other integer means busy.
            return result.answer == kCameraFree ? CompanionAnswer::kCameraFree
                                                : CompanionAnswer::kCameraBusy;
        default:
            // A companion is there but said nothing usable in time: it may own
            // the camera, so the station does not take it.
            LogDiagnostic("hand-off: the companion did not answer the camera check");
            return CompanionAnswer::kCameraBusy;
    }
}

}  // namespace velmora
