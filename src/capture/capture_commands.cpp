#include "capture/capture_commands.h"

#include <cstdio>

#include "capture/capture_job.h"
#include "capture/capture_pipeline.h"
#include "output/image_writer.h"
#include "output/naming.h"
#include "output/pdf_writer.h"

namespace velmora {

namespace {

constexpr int kPdfDocument = 0;
constexpr int kTifDocument = 1;
constexpr int kModeTif = 1;
constexpr int kModePdf = 2;

const char* const kNoUsableBarcode = "没有识别出条码，或识别出的条码内容不适合当文件名！";

FreeNamePrompt PromptOf(ICaptureHost& host) {
    return [&host] { return host.PromptFreeName(); };
}

std::string FolderPart(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The base path of this capture's files: the scheme's name when the pages
// are kept as they are, a temporary name when they go on into a merge or a
// document. Empty when the operator cancelled the free-name prompt.
std::string CaptureBasePath(const SystemSettings& live, ICaptureHost& host) {
    const bool collected = live.merge || live.pdfOrTif != 0;
    return collected ? MakeTempName(live) : MakeOutputName(live, 0, PromptOf(host));
}

// The name of a new merge or document: the scheme's name, or with barcode
// recognition on, the first usable barcode in the same folder. Empty when
// the operator cancelled.
std::string CollectionName(const SystemSettings& live, const CaptureJob& job,
                           ICaptureHost& host, const std::string& extension) {
    std::string name = MakeOutputName(live, 0, PromptOf(host));
    if (name.empty()) return "";
    if (live.recognize) {
        if (!job.barcodeNames.empty()) {
            name = FolderPart(name) + job.barcodeNames.front();
        } else {
            host.ShowMessage(kNoUsableBarcode);
        }
    }
    return name + extension;
}

// Adds the saved pages to the open document, opening it under a new name
// first when needed. False when the operator cancelled the name.
bool FeedDocument(const SystemSettings& live, const CaptureJob& job, ICaptureHost& host,
                  const std::vector<std::string>& saved, int kind) {
    for (const std::string& path : saved) {
        if (!host.IsDocumentOpen()) {
            const std::string name =
                CollectionName(live, job, host, kind == kPdfDocument ? ".pdf" : ".tif");
            if (name.empty()) return false;
            host.OpenDocument(kind, live, name);
            host.AddRecentCapture(name, path);
        }
        host.AddToDocument(path);
    }
    return true;
}

MessageSink SinkOf(ICaptureHost& host) {
    return [&host](const std::string& message) { host.ShowMessage(message); };
}

}  // namespace

CaptureOutcome RunCaptureCommand(SystemSettings& live, ICaptureHost& host) {
    CaptureOutcome outcome;
    if (!host.HasDocumentCamera()) return outcome;
    if (live.playSound) host.PlayCaptureSound();

    const std::string basePath = CaptureBasePath(live, host);
    if (basePath.empty()) return outcome;
    const std::vector<cv::Mat> pages = host.GrabPages(live);
    if (pages.empty()) return outcome;
    outcome.pageCount = pages.size();

    CaptureJob job;
    job.settings = live;
    outcome.savedPaths = SaveCapture(job, pages, basePath, SinkOf(host));
    outcome.outputPaths = outcome.savedPaths;

    if (live.merge && !outcome.savedPaths.empty()) {
        if (!host.IsMergeOpen()) {
            const std::string name = CollectionName(live, job, host, "");
            if (name.empty()) return outcome;
            host.OpenMerge(live, name);
        }
        for (const std::string& path : outcome.savedPaths) host.AddToMerge(path);
    }
    if (live.pdfOrTif == kModePdf &&
        !FeedDocument(live, job, host, outcome.savedPaths, kPdfDocument)) {
        return outcome;
    }
    if (live.pdfOrTif == kModeTif &&
        !FeedDocument(live, job, host, outcome.savedPaths, kTifDocument)) {
        return outcome;
    }
    if (!live.merge && live.pdfOrTif == 0) {
        for (const std::string& path : outcome.savedPaths) host.AddRecentCapture(path);
    }
    ++live.index;
    outcome.indexRaised = true;
    return outcome;
}

CaptureOutcome RunCaptureAsPdfCommand(SystemSettings& live, ICaptureHost& host) {
    CaptureOutcome outcome;
    if (!host.HasDocumentCamera()) return outcome;
    const std::string basePath = CaptureBasePath(live, host);
    if (basePath.empty()) return outcome;
    if (live.playSound) host.PlayCaptureSound();

    const std::vector<cv::Mat> pages = host.GrabPages(live);
    if (pages.empty()) return outcome;
    outcome.pageCount = pages.size();
    CaptureJob job;
    job.settings = live;
    outcome.savedPaths = SaveCapture(job, pages, basePath, SinkOf(host));

    if (!outcome.savedPaths.empty()) {
        if (live.pdfOrTif == kModePdf) {
            if (!FeedDocument(live, job, host, outcome.savedPaths, kPdfDocument)) return outcome;
            outcome.outputPaths = outcome.savedPaths;
        } else {
            for (const std::string& path : outcome.savedPaths) {
                if (WriteSinglePagePdf(path)) {
                    const std::string pdf = path.substr(0, path.find_last_of('.')) + ".pdf";
                    std::remove(path.c_str());
                    host.AddRecentCapture(pdf);
                    outcome.outputPaths.push_back(pdf);
                } else {
                    // The page stays as it was saved; the operator sees it
                    // rather than a PDF that does not exist.
                    host.AddRecentCapture(path);
                    outcome.outputPaths.push_back(path);
                }
            }
        }
    }
    ++live.index;
    outcome.indexRaised = true;
    return outcome;
}

CaptureOutcome RunCopyCommand(SystemSettings& live, ICaptureHost& host) {
    CaptureOutcome outcome;
    if (!host.HasDocumentCamera()) return outcome;
    if (live.playSound) host.PlayCaptureSound();
    const std::vector<cv::Mat> pages = host.GrabPages(live);
    if (pages.empty()) return outcome;
    outcome.pageCount = pages.size();

    const std::string path = MakeTempName(live) + ".bmp";
    const SystemSettings printSettings = live;
    for (const cv::Mat& page : pages) {
        if (WriteWithCodec(path, page)) {
            host.PrintImageFile(printSettings, path);
            outcome.outputPaths.push_back(path);
        }
        std::remove(path.c_str());
    }
    return outcome;
}

}  // namespace velmora
