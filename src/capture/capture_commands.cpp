#include "capture/capture_commands.h"

#include <cstdio>
#include <filesystem>
#include <limits>

#include "capture/capture_job.h"
#include "capture/capture_pipeline.h"
#include "output/image_writer.h"
#include "output/naming.h"
#include "output/pdf_writer.h"

namespace velmora {

namespace {

const char* const kNoUsableBarcode = "没有识别出条码，或识别出的条码内容不适合当文件名！";

FreeNamePrompt PromptOf(ICapturePrompts& prompts) {
    return [&prompts] { return prompts.PromptFreeName(); };
}

std::string FolderPart(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool Collected(const SystemSettings& settings) {
    return settings.merge || settings.pdfOrTif != DocumentMode::kNone;
}

// The name of a new merge or document: the scheme's name, or with barcode
// recognition on, the first usable barcode in the same folder. Empty when
// the operator cancelled.
std::string CollectionName(const SystemSettings& live, const CaptureWork& work,
                           ICapturePrompts& prompts, const std::string& extension) {
    std::string name = MakeOutputName(live, 0, PromptOf(prompts));
    if (name.empty()) return "";
    if (live.recognize) {
        if (!work.barcodeNames.empty()) {
            name = FolderPart(name) + work.barcodeNames.front();
        } else {
            prompts.ShowMessage(kNoUsableBarcode);
        }
    }
    return name + extension;
}

// Adds the saved pages to the open document, opening it under a new name
// first when needed. False when the operator cancelled the name.
bool FeedDocument(const SystemSettings& live, const CaptureWork& work, ICaptureOutputs& outputs,
                  ICapturePrompts& prompts, CDocumentJob::Kind kind) {
    for (const std::string& path : work.savedPaths) {
        if (!outputs.IsDocumentOpen()) {
            const std::string name =
                CollectionName(live, work, prompts, kind == CDocumentJob::kPdf ? ".pdf" : ".tif");
            if (name.empty()) return false;
            outputs.OpenDocument(kind, live, name);
            outputs.AddRecentCapture(name, path);
        }
        outputs.AddToDocument(path);
    }
    return true;
}

// Merge and document modes of the capture command. False when the operator
// cancelled a name, which ends the command before the running number goes up.
bool FeedCollections(const SystemSettings& live, const CaptureWork& work, ICaptureOutputs& outputs,
                     ICapturePrompts& prompts) {
    if (live.merge && !work.savedPaths.empty()) {
        if (!outputs.IsMergeOpen()) {
            const std::string name = CollectionName(live, work, prompts, "");
            if (name.empty()) return false;
            outputs.OpenMerge(live, name);
        }
        for (const std::string& path : work.savedPaths) outputs.AddToMerge(path);
    }
    if (live.pdfOrTif == DocumentMode::kPdf &&
        !FeedDocument(live, work, outputs, prompts, CDocumentJob::kPdf)) {
        return false;
    }
    if (live.pdfOrTif == DocumentMode::kMultiPageTif &&
        !FeedDocument(live, work, outputs, prompts, CDocumentJob::kTif)) {
        return false;
    }
    if (!Collected(live)) {
        for (const std::string& path : work.savedPaths) outputs.AddRecentCapture(path);
    }
    return true;
}

// Capture as PDF outside the PDF document mode: each saved page becomes a
// one-page PDF beside it, and the page file goes once the PDF is written.
void ConvertToSinglePagePdfs(CaptureWork& work) {
    for (const std::string& path : work.savedPaths) {
        const std::string pdf = WriteSinglePagePdf(path);
        // The page goes only once its PDF reads back whole from the disk.
        if (!pdf.empty() && CountPdfPages(pdf) == 1) {
            work.outputPaths.push_back(pdf);
            std::remove(path.c_str());
        } else {
            // The page stays as it was saved; the operator sees it rather
            // than a PDF that does not exist.
            work.outputPaths.push_back(path);
        }
    }
}

// The copy's pages as image files for the printer, one each.
void WritePrintFiles(const SystemSettings& settings, const std::vector<cv::Mat>& pages,
                     CaptureWork& work) {
    // Beside the captures, or in the system's temporary folder when the
    // output folder is unusable: never the working folder.
    const std::string name = MakeTempName(settings);
    std::error_code error;
    const std::string folder =
        name.empty() ? std::filesystem::temp_directory_path(error).string() : FolderOf(name);
    for (const cv::Mat& page : pages) {
        auto file = std::make_unique<TempFile>(folder, ".bmp");
        if (file->Path().empty() || !WriteWithCodec(file->Path(), page)) continue;
        work.printFiles.push_back(std::move(file));
    }
}

// What the print queue calls a copy's page: the copy's pages are printed
// from hidden temporary files, whose names tell the operator nothing.
std::string CopyJobTitle(const SystemSettings& settings, size_t page, size_t pages) {
    std::string title = settings.language == 1 ? "Velmora copy" : "Velmora 复印";
    if (pages > 1) title += " " + std::to_string(page + 1) + "/" + std::to_string(pages);
    return title;
}

// FinishCapture without the claim's settlement.
CaptureOutcome FinishCaptureSteps(SystemSettings& live, const CaptureRequest& request,
                                  CaptureWork work, ICaptureOutputs& outputs,
                                  ICapturePrompts& prompts) {
    CaptureOutcome outcome;
    for (const std::string& message : work.messages) prompts.ShowMessage(message);
    outcome.pageCount = work.pageCount;
    outcome.savedPaths = work.savedPaths;
    outcome.failures = work.failures;
    if (work.pageCount == 0) {
        outcome.end = CaptureEnd::kNoPage;
        return outcome;
    }
    // A capture that wrote none of its pages (a full or read-only disk) has
    // nothing to name: the number stays, so the next page that does reach
    // the disk takes it and no number goes missing from the series.
    if (request.kind != CaptureKind::kCopy && work.savedPaths.empty()) {
        outcome.end = CaptureEnd::kNotWritten;
        return outcome;
    }
    // The collections and names follow the settings of the command, which
    // made the base path, not whatever the window shows by now.
    const SystemSettings& settings = request.settings;

    switch (request.kind) {
        case CaptureKind::kCapture:
            outcome.outputPaths = work.savedPaths;
            if (!FeedCollections(settings, work, outputs, prompts)) {
                outcome.end = CaptureEnd::kNoName;
                return outcome;
            }
            break;
        case CaptureKind::kCaptureAsPdf:
            if (settings.pdfOrTif == DocumentMode::kPdf) {
                outcome.outputPaths = work.savedPaths;
                if (!FeedDocument(settings, work, outputs, prompts, CDocumentJob::kPdf)) {
                    outcome.end = CaptureEnd::kNoName;
                    return outcome;
                }
            } else {
                outcome.outputPaths = work.outputPaths;
                for (const std::string& path : work.outputPaths) outputs.AddRecentCapture(path);
            }
            break;
        case CaptureKind::kCopy:
            for (size_t i = 0; i < work.printFiles.size(); ++i) {
                const std::string& path = work.printFiles[i]->Path();
                outputs.PrintImageFile(settings, path,
                                       CopyJobTitle(settings, i, work.printFiles.size()));
                outcome.outputPaths.push_back(path);
            }
            return outcome;  // no running number for a copy
    }
    // The number stops at its largest value rather than wrapping round to a
    // negative one; the names that follow stay distinct all the same, since
    // a capture never replaces a file.
    if (live.index < std::numeric_limits<int>::max()) ++live.index;
    outcome.indexRaised = true;
    return outcome;
}

}  // namespace

std::optional<CaptureRequest> BeginCapture(CaptureKind kind, const SystemSettings& live,
                                           const CameraSet& cameras, ICapturePrompts& prompts,
                                           CaptureEnd* why) {
    if (cameras.document == nullptr) {
        if (why) *why = CaptureEnd::kNoCamera;
        return std::nullopt;
    }
    CaptureRequest request;
    request.kind = kind;
    request.settings = live;
    // The shutter sounds at the press for a capture and a copy, and once the
    // name is settled for the capture as PDF.
    if (kind != CaptureKind::kCaptureAsPdf && live.playSound) prompts.PlayCaptureSound();
    if (kind != CaptureKind::kCopy) {
        request.claim = ClaimRunningNumber(live);
        if (request.claim) request.settings.index = request.claim->number;
        const SystemSettings& naming = request.settings;
        request.basePath =
            Collected(naming) ? MakeTempName(naming) : MakeOutputName(naming, 0, PromptOf(prompts));
        if (request.basePath.empty()) {
            if (request.claim) ReturnRunningNumber(live, *request.claim);
            if (why) *why = CaptureEnd::kNoName;
            return std::nullopt;
        }
    }
    if (kind == CaptureKind::kCaptureAsPdf && live.playSound) prompts.PlayCaptureSound();
    request.frames = TakeFrames(cameras);
    return request;
}

CaptureWork DoCaptureWork(const CaptureRequest& request) {
    CaptureWork work;
    const std::vector<cv::Mat> pages = ProcessFrames(request.settings, request.frames);
    work.pageCount = pages.size();
    if (pages.empty()) return work;
    if (request.kind == CaptureKind::kCopy) {
        WritePrintFiles(request.settings, pages, work);
        return work;
    }
    CaptureJob job;
    job.settings = request.settings;
    work.savedPaths = SaveCapture(
        job, pages, request.basePath, [&work](const std::string& m) { work.messages.push_back(m); },
        &work.failures);
    work.barcodeNames = job.barcodeNames;
    if (request.kind == CaptureKind::kCaptureAsPdf &&
        request.settings.pdfOrTif != DocumentMode::kPdf) {
        ConvertToSinglePagePdfs(work);
    }
    return work;
}

CaptureOutcome FinishCapture(SystemSettings& live, const CaptureRequest& request, CaptureWork work,
                             ICaptureOutputs& outputs, ICapturePrompts& prompts) {
    CaptureOutcome outcome = FinishCaptureSteps(live, request, std::move(work), outputs, prompts);
    if (!request.claim) return outcome;
    if (outcome.indexRaised) {
        // The live number goes on from the claimed one, which may lie past
        // the live number when runs beside this one took numbers meanwhile.
        live.index = request.claim->after;
        live.storedIndex = request.claim->after;
    } else {
        ReturnRunningNumber(live, *request.claim);
    }
    return outcome;
}

CaptureOutcome RunCaptureCommand(CaptureKind kind, SystemSettings& live, const CameraSet& cameras,
                                 ICapturePrompts& prompts, ICaptureOutputs& outputs) {
    CaptureOutcome ended;
    std::optional<CaptureRequest> request = BeginCapture(kind, live, cameras, prompts, &ended.end);
    if (!request) return ended;
    return FinishCapture(live, *request, DoCaptureWork(*request), outputs, prompts);
}

}  // namespace velmora
