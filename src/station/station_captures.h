#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "capture/capture_collector.h"
#include "capture/capture_queue.h"
#include "station/document_journal.h"

namespace velmora {

// What the station asks of its view while captures run: showing the merge
// and the document that captures gather into, the strip of recent
// captures, the printer, and the end of each command. Owner's thread.
class ICaptureView {
public:
    virtual ~ICaptureView() = default;
    // A merge opened or took a page: its window shows it.
    virtual void MergeChanged() {}
    // A document opened, or took the page `path`: its page list shows it.
    virtual void DocumentChanged(const std::string& /*addedPage*/) {}
    virtual void RecentCapture(const std::string& /*path*/) {}
    virtual bool Print(const SystemSettings& /*settings*/, const std::string& /*path*/,
                       const std::string& /*title*/) {
        return false;
    }
    // A command ended. `numberNotStored` when the running number it raised
    // could not be written to the settings file.
    virtual void CaptureEnded(CaptureKind /*kind*/, const CaptureOutcome& /*outcome*/,
                              bool /*numberNotStored*/) {}
};

// The station's captures: the queue that runs capture commands one after
// another off the owner's thread, the merge and document they gather into,
// and what each capture leaves behind: the running number stored at once,
// the open document kept in its journal, the newest file for cooperating
// programs. The view only shows it.
class CStationCaptures : private ICaptureOutputs {
public:
    CStationCaptures(SystemSettings& live, CCaptureQueue::Cameras cameras, ICapturePrompts& prompts,
                     ICaptureView& view, CCaptureQueue::Post post);
    // The running capture finishes its files; commands still waiting are dropped.
    ~CStationCaptures();
    CStationCaptures(const CStationCaptures&) = delete;
    CStationCaptures& operator=(const CStationCaptures&) = delete;

    void Submit(CaptureKind kind);
    // A command runs or waits.
    bool Busy() const;
    // Stops taking commands: the running one finishes, waiting ones go.
    void Stop();

    CCaptureCollector& Collector() { return m_collector; }
    CDocumentJob* Document() { return m_collector.Document(); }
    // The last file a command, the merge or the document wrote; "" before.
    const std::string& NewestFile() const { return m_newest; }
    void SetNewestFile(std::string path) { m_newest = std::move(path); }
    // A file another command wrote (a recognised text, a video) becomes the
    // newest; `takesNumber` raises and stores the running number as a
    // capture does. False when the number could not be stored.
    bool FileWritten(const std::string& path, bool takesNumber);
    // The open document and the merge's waiting pages are kept in journals
    // beside the settings file (known once it is loaded); none before.
    void KeepJournalsBeside(const std::filesystem::path& settingsPath);

    // The document an interrupted station left, opened again with its pages
    // still on disk; nullopt when there was none.
    std::optional<OpenDocumentRecord> RecoverDocument();
    // The open document was written or given up: nothing left to recover.
    void DocumentClosed();
    // At the station's end an open document is written, so its pages never
    // stay behind as loose files; when it cannot be, its journal stays for
    // the next start. What happened:
    enum class DocumentAtClose { kNone, kWritten, kKeptForNextStart };
    DocumentAtClose FinishDocument();

    // The merge's pages an interrupted or closed station left waiting for
    // their pair, put back into the merge; nullopt when there were none.
    std::optional<OpenMergeRecord> RecoverMerge();
    // The merge was written or given up.
    void MergeClosed();

private:
    // ICaptureOutputs: the collector, and the view shows it.
    bool IsMergeOpen() override { return m_collector.IsMergeOpen(); }
    void OpenMerge(const SystemSettings& settings, const std::string& baseName) override;
    void AddToMerge(const std::string& path) override;
    bool IsDocumentOpen() override { return m_collector.IsDocumentOpen(); }
    void OpenDocument(CDocumentJob::Kind kind, const SystemSettings& settings,
                      const std::string& documentPath) override;
    void AddToDocument(const std::string& path) override;
    void AddRecentCapture(const std::string& path, const std::string& firstPagePath) override;
    bool PrintImageFile(const SystemSettings& settings, const std::string& path,
                        const std::string& title) override;

    void OnCaptureDone(CaptureKind kind, const CaptureOutcome& outcome);
    void JournalDocument();
    void JournalMerge();

    SystemSettings& m_live;
    ICaptureView& m_view;
    std::filesystem::path m_journal;
    std::filesystem::path m_mergeJournal;
    CCaptureCollector m_collector;
    std::string m_newest;
    std::unique_ptr<CCaptureQueue> m_queue;
};

}  // namespace velmora
