/*
 * Runs one camera's live stream. BuildGraph binds a device through the discovery functions, opens
 * a backend, picks a stream format by the size rule and starts a preview worker fed by the frame
 * grabber. Run starts streaming, and each frame goes through OnRawFrame to the grabber and to any
 * recorder. Teardown undoes a build and runs before every rebuild, so SetSize and PrepareRecording
 * can rebuild in place. Preview settings live in members across rebuilds, and recording moves
 * through PrepareRecording, StartRecording and StopRecording, with the recorder guarded against
 * the streaming thread.
 */
#include "camera/capture_device.h"

#include "camera/preview_stages.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>

#include "base/log.h"

namespace velmora {

namespace {

// Keeps the listed order, so an index into the result counts only that pixel format's entries.
std::vector<StreamFormat> OfPixelFormat(const std::vector<StreamFormat>& formats,
                                        PixelFormat pixelFormat) {
    std::vector<StreamFormat> chosen;
    for (const StreamFormat& format : formats) {
        if (format.pixelFormat == pixelFormat) chosen.push_back(format);
    }
    return chosen;
}

// The size rule picks a YUYV size; a USB 2.0 camera sends that size as
// MJPEG several times as fast (2592 x 1944 YUYV fills the bus at 2 fps), so
// the compressed stream is taken where the camera says it is faster.
StreamFormat FasterAtTheSameSize(ICameraBackend& backend, const std::vector<StreamFormat>& all,
                                 const StreamFormat& chosen) {
    if (chosen.pixelFormat != PixelFormat::Yuyv) return chosen;
    const StreamFormat mjpg{PixelFormat::Mjpg, chosen.width, chosen.height};
    if (std::find(all.begin(), all.end(), mjpg) == all.end()) return chosen;
    // A tie keeps YUYV: MJPEG is taken only when strictly faster.
    return backend.MaxFramesPerSecond(mjpg) > backend.MaxFramesPerSecond(chosen) ? mjpg : chosen;
}

// The preview outline runs the capture's page detector with its default
// parameters, refined or not.
DetectorParams OutlineParams(bool refine) {
    DetectorParams params;
    params.refine = refine;
    return params;
}

}  // namespace

// Compares total pixels, not sides: with 640x480 (307200) and 1920x1080 (2073600) and a request of
// 1280x720 (921600), the differences are 614400 and 1152000, so index 0 wins; the strict
// comparison keeps the first of equal differences.
int ChooseNearestSize(const std::vector<StreamFormat>& capabilities, int width, int height) {
    const int64_t wanted = static_cast<int64_t>(width) * height;
    // Only differences below 100,000,000 pixels can win in the loop; the fallback below covers the
    // rest.
    int64_t best = 100000000;
    int chosen = -1;
    for (size_t i = 0; i < capabilities.size(); ++i) {
        const int64_t pixels = static_cast<int64_t>(capabilities[i].width) * capabilities[i].height;
        const int64_t difference = std::llabs(pixels - wanted);
        if (difference < best) {
            best = difference;
            chosen = static_cast<int>(i);
        }
    }
    // A request farther than any size from every capability still gets one.
    if (chosen < 0 && !capabilities.empty()) chosen = 0;
    return chosen;
}

CCaptureDevice::CCaptureDevice(CameraEventSink events, MessageSink messages,
                               DeviceEnvironment environment)
    : m_events(std::move(events)),
      m_messages(std::move(messages)),
      m_environment(std::move(environment)) {}

CCaptureDevice::~CCaptureDevice() { Teardown(); }

void CCaptureDevice::Notify(CameraEvent event) {
    if (m_events) m_events(event);
}

// A name with a missing VID or PID takes the first device of that name and ignores deviceIndex;
// otherwise deviceIndex counts devices matching the IDs, and the name too when given.
std::optional<VideoDeviceRecord> CCaptureDevice::Bind(
    const std::string& vid, const std::string& pid, const std::optional<std::string>& friendlyName,
    int deviceIndex) {
    if (friendlyName && (vid.empty() || pid.empty()))
        return FindDeviceByName(*friendlyName, m_environment);
    if (!friendlyName) return FindDevice(vid, pid, deviceIndex, m_environment);
    return FindDeviceByNameAndId(vid, pid, *friendlyName, deviceIndex, m_environment);
}

BuildStatus CCaptureDevice::BuildGraph(const std::string& vid, const std::string& pid,
                                       const std::optional<std::string>& friendlyName,
                                       bool stillBranch, int deviceIndex) {
    // Rejected before Teardown, so an invalid call leaves a built camera running.
    if (!friendlyName && (vid.empty() || pid.empty())) return BuildStatus::kInvalidArgument;
    Teardown();
    m_vid = vid;
    m_pid = pid;
    m_friendlyName = friendlyName;
    m_deviceIndex = deviceIndex;
    // Every failure below calls Teardown, which clears this again, so only a successful build
    // leaves it set.
    m_ready = true;

    std::optional<VideoDeviceRecord> device = Bind(vid, pid, friendlyName, deviceIndex);
    if (!device) {
        Teardown();
        return BuildStatus::kNotFound;
    }
    m_backend = OpenCameraBackend(*device, m_environment);
    if (!m_backend) {
        ShowMessage(m_messages, "Can't build the graph");
        Teardown();
        return BuildStatus::kCannotOpen;
    }
    m_device = device;

    // The size rule runs over the YUYV capabilities. A camera without any
    // YUYV capability is run in MJPG by the same rule, rather than in
    // whatever format it happened to be left in.
    const std::vector<StreamFormat> all = m_backend->Formats();
    std::vector<StreamFormat> candidates = OfPixelFormat(all, PixelFormat::Yuyv);
    if (candidates.empty()) candidates = OfPixelFormat(all, PixelFormat::Mjpg);
    if (!candidates.empty()) {
        int index;
        // With no size requested (both -1, as PrepareRecording sets them) the stored format index
        // is reused, or 0 when it does not fit this device's list; otherwise the nearest-size rule
        // decides.
        if (m_requestedWidth == -1 && m_requestedHeight == -1) {
            index = (m_formatIndex < 0 || m_formatIndex >= static_cast<int>(candidates.size()))
                        ? 0
                        : m_formatIndex;
        } else {
            index = ChooseNearestSize(candidates, m_requestedWidth, m_requestedHeight);
        }
        m_formatIndex = index;
        const StreamFormat chosen =
            FasterAtTheSameSize(*m_backend, all, candidates[static_cast<size_t>(index)]);
        // A refused format is only logged; the build goes on with whatever the camera streams.
        if (!m_backend->SetFormat(chosen)) {
            LogDiagnostic("the camera kept its own format instead of " +
                          std::to_string(chosen.width) + "x" + std::to_string(chosen.height));
        }
    }
    // The request becomes what the camera actually streams, so GetSize reports the real size and a
    // later SetSize with those numbers changes nothing.
    const StreamFormat current = m_backend->CurrentFormat();
    m_requestedWidth = current.width;
    m_requestedHeight = current.height;

    m_grabber.Clear();
    // The count is raised under the mutex before notifying, so a WaitForFrames woken here sees it;
    // only then is the owner told.
    m_preview = std::make_unique<CPreviewWorker>(m_grabber, [this] {
        {
            std::lock_guard lock(m_frameWaitMutex);
            ++m_publishedFrames;
        }
        m_frameWait.notify_all();
        Notify(CameraEvent::NewFrame);
    });
    m_preview->SetCropMargins(m_margins.left, m_margins.top, m_margins.right, m_margins.bottom);
    m_preview->SetRotation(m_rotation);
    m_preview->SetOverlay(m_overlayOn, m_overlayMulti);
    m_preview->SetOutlineParams(OutlineParams(m_outlineRefinement));
    m_preview->SetDisplaySize(m_displaySize);
    // Connected only once the worker exists; Teardown disconnects it before the worker is
    // destroyed.
    m_grabber.SetFrameReceiver([this] { m_preview->SignalNewFrame(); });
    m_preview->Start();
    m_built = true;

    m_stillBranch = stillBranch;
    if (stillBranch &&
        !m_backend->StartSnapshotButton([this] { Notify(CameraEvent::SnapshotButton); })) {
        // The button is a separate input device that may be missing or not
        // readable; the camera stays usable without it.
        LogDiagnostic("no snapshot button for " + device->devicePath);
    }
    return BuildStatus::kOk;
}

BuildStatus CCaptureDevice::SetSize(int width, int height) {
    if (width == m_requestedWidth && height == m_requestedHeight) return BuildStatus::kOk;
    m_requestedWidth = width;
    m_requestedHeight = height;
    // Without a bound device the request is only stored for the next BuildGraph.
    if (m_ready && ((!m_vid.empty() && !m_pid.empty()) || m_friendlyName)) {
        // Read before the rebuild, because Teardown clears m_running.
        const bool wasRunning = m_running;
        // Copies are needed: BuildGraph's Teardown clears m_vid and m_pid, which it would
        // otherwise be reading through its reference parameters.
        const std::string vid = m_vid;
        const std::string pid = m_pid;
        const std::optional<std::string> name = m_friendlyName;
        const BuildStatus status = BuildGraph(vid, pid, name, m_stillBranch, m_deviceIndex);
        // A rebuild leaves the stream stopped, so it restarts only if it was running.
        if (status == BuildStatus::kOk && wasRunning) Run();
        return status;
    }
    return BuildStatus::kOk;
}

bool CCaptureDevice::Run() {
    if (!m_built || !m_backend) return false;
    if (m_running) return true;
    // A stream that ended on its own (the camera went away) is joined and
    // released before a new one starts.
    m_backend->StopStreaming();
    // Frames arrive on the streaming thread; the second callback runs when the stream ends by
    // itself, clearing m_running before reporting DeviceLost.
    m_running = m_backend->StartStreaming([this](const RawFrameView& frame) { OnRawFrame(frame); },
                                          [this] {
                                              m_running = false;
                                              Notify(CameraEvent::DeviceLost);
                                          });
    return m_running;
}

bool CCaptureDevice::Stop() {
    if (!m_backend) return false;
    m_backend->StopStreaming();
    m_running = false;
    return true;
}

// The grabber gets each frame before the recorder, which is reached only under its mutex so
// StopRecording can take it away.
void CCaptureDevice::OnRawFrame(const RawFrameView& frame) {
    m_grabber.OnFrame(frame);
    std::lock_guard lock(m_recorderMutex);
    if (m_recorder) m_recorder->AddFrame(frame);
}

void CCaptureDevice::Teardown() {
    // The recorder is closed before the stream that feeds it stops.
    StopRecording();
    if (m_backend) {
        m_backend->StopSnapshotButton();
        m_backend->StopStreaming();
    }
    m_running = false;
    if (m_preview) {
        // Keep the operator's choices for the next build.
        m_margins = m_preview->GetCropMargins();
        m_rotation = m_preview->GetRotation();
        m_overlayOn = m_preview->IsOverlayOn();
    }
    // Detached before the worker stops, so the grabber cannot signal a freed worker.
    m_grabber.SetFrameReceiver(nullptr);
    if (m_preview) m_preview->Stop();
    m_preview.reset();
    m_backend.reset();
    m_device.reset();
    m_grabber.Clear();
    m_built = false;
    m_ready = false;
    // With the IDs cleared, SetSize only stores a request until the next build; m_friendlyName,
    // m_stillBranch and the format index are kept.
    m_deviceIndex = 0;
    m_vid.clear();
    m_pid.clear();
}

FormatStatus CCaptureDevice::FormatsOf(int deviceIndex, const std::string& vid,
                                       const std::string& pid, std::vector<StreamFormat>& formats) {
    // A built stream answers from its open backend, only for its own device index; vid and pid are
    // not compared.
    if (m_built && m_backend) {
        if (deviceIndex != m_deviceIndex) return FormatStatus::kOtherDevice;
        formats = m_backend->Formats();
        return FormatStatus::kOk;
    }
    std::optional<VideoDeviceRecord> device = FindDevice(vid, pid, deviceIndex, m_environment);
    if (!device) return FormatStatus::kNotFound;
    // Otherwise the device is opened just for this query and released when the local backend
    // leaves scope.
    std::unique_ptr<ICameraBackend> backend = OpenCameraBackend(*device, m_environment);
    if (!backend) return FormatStatus::kCannotOpen;
    formats = backend->Formats();
    return FormatStatus::kOk;
}

FormatStatus CCaptureDevice::GetFormatCount(int deviceIndex, const std::string& vid,
                                            const std::string& pid, int& count) {
    std::vector<StreamFormat> formats;
    const FormatStatus status = FormatsOf(deviceIndex, vid, pid, formats);
    if (status != FormatStatus::kOk) return status;
    count = static_cast<int>(OfPixelFormat(formats, PixelFormat::Yuyv).size());
    return FormatStatus::kOk;
}

FormatStatus CCaptureDevice::GetFormatSize(int index, int deviceIndex, const std::string& vid,
                                           const std::string& pid, int& width, int& height) {
    std::vector<StreamFormat> formats;
    const FormatStatus status = FormatsOf(deviceIndex, vid, pid, formats);
    if (status != FormatStatus::kOk) return status;
    const std::vector<StreamFormat> yuyv = OfPixelFormat(formats, PixelFormat::Yuyv);
    if (yuyv.empty()) return FormatStatus::kNoCapabilities;
    if (index < 0 || index >= static_cast<int>(yuyv.size())) return FormatStatus::kIndexOutOfRange;
    width = yuyv[static_cast<size_t>(index)].width;
    height = yuyv[static_cast<size_t>(index)].height;
    return FormatStatus::kOk;
}

cv::Mat CCaptureDevice::GetCurrentFrame() {
    return m_preview ? m_preview->GetCurrentFrame() : cv::Mat();
}

cv::Mat CCaptureDevice::GetDisplayImage() {
    return m_preview ? m_preview->GetDisplayImage() : cv::Mat();
}

std::vector<cv::RotatedRect> CCaptureDevice::GetOutline() {
    return m_preview ? m_preview->GetOutline() : std::vector<cv::RotatedRect>();
}

void CCaptureDevice::SetCropMargins(int left, int top, int right, int bottom) {
    m_margins = {RoundMargin(left), RoundMargin(top), RoundMargin(right), RoundMargin(bottom)};
    if (m_preview) m_preview->SetCropMargins(left, top, right, bottom);
}

bool CCaptureDevice::SetRotation(int angle) {
    // Any multiple of 90 is accepted and stored as 0 to 270: -90 gives ((-90 % 360) + 360) % 360 =
    // 270, and 450 gives 90.
    if (angle % 90 != 0) return false;
    m_rotation = ((angle % 360) + 360) % 360;
    if (m_preview) m_preview->SetRotation(angle);
    return true;
}

int CCaptureDevice::GetRotation() { return m_preview ? m_preview->GetRotation() : m_rotation; }

void CCaptureDevice::SetOverlay(bool on, bool multi) {
    m_overlayOn = on;
    m_overlayMulti = multi;
    if (m_preview) m_preview->SetOverlay(on, multi);
}

bool CCaptureDevice::IsOverlayOn() { return m_preview ? m_preview->IsOverlayOn() : m_overlayOn; }

void CCaptureDevice::SetOutlineRefinement(bool refine) {
    m_outlineRefinement = refine;
    if (m_preview) m_preview->SetOutlineParams(OutlineParams(refine));
}

void CCaptureDevice::SetDisplaySize(cv::Size size) {
    m_displaySize = size;
    if (m_preview) m_preview->SetDisplaySize(size);
}

int CCaptureDevice::DisplayReduction() { return m_preview ? m_preview->DisplayReduction() : 1; }

bool CCaptureDevice::WaitForFrames(int count, int timeoutMs) {
    std::unique_lock lock(m_frameWaitMutex);
    // Counted from frames published so far, so only later frames count; a count of zero or less
    // returns true at once.
    const uint64_t target = m_publishedFrames + static_cast<uint64_t>(std::max(0, count));
    return m_frameWait.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                [&] { return m_publishedFrames >= target; });
}

}  // namespace velmora

namespace velmora {

RecordPrepareStatus CCaptureDevice::PrepareRecording(int deviceIndex, const std::string& vid,
                                                     const std::string& pid,
                                                     const std::string& fileName, int formatIndex,
                                                     const std::string& encoderName,
                                                     bool withAudio) {
    // Any earlier recording is closed first, leaving its frame count in m_lastRecordedFrames.
    StopRecording();
    if (vid.empty() || pid.empty()) return RecordPrepareStatus::kNoCamera;
    // A different device or format needs a rebuilt stream first.
    if (!m_built || deviceIndex != m_deviceIndex || vid != m_vid || pid != m_pid ||
        (formatIndex >= 0 && formatIndex != m_formatIndex)) {
        if (formatIndex >= 0) m_formatIndex = formatIndex;
        // Clearing the request makes BuildGraph use m_formatIndex rather than the nearest-size
        // rule: asking for format 2 while 0 streams rebuilds with candidate 2.
        m_requestedWidth = -1;
        m_requestedHeight = -1;
        if (BuildGraph(vid, pid, std::nullopt, m_stillBranch, deviceIndex) != BuildStatus::kOk) {
            return RecordPrepareStatus::kRebuildFailed;
        }
    }
    // The recorder is opened at the running stream's size and rate, so the stream must run first.
    if (!m_running && !Run()) return RecordPrepareStatus::kRebuildFailed;
    const StreamFormat format = m_backend->CurrentFormat();
    auto recorder = std::make_unique<CRecorder>();
    if (!recorder->Open(fileName, format.width, format.height, m_backend->FramesPerSecond(),
                        encoderName, withAudio)) {
        return RecordPrepareStatus::kUnavailable;
    }
    // Installed under the mutex because OnRawFrame reads m_recorder on the streaming thread.
    std::lock_guard lock(m_recorderMutex);
    m_recorder = std::move(recorder);
    m_recordState = RecordState::kPrepared;
    return RecordPrepareStatus::kPrepared;
}

bool CCaptureDevice::StartRecording() {
    std::lock_guard lock(m_recorderMutex);
    if (m_recordState != RecordState::kPrepared || !m_recorder) return false;
    if (!m_running || !m_recorder->Start()) {
        // A failed start keeps the recorder until StopRecording returns the state to idle.
        m_recordState = RecordState::kStartFailed;
        return false;
    }
    m_recordState = RecordState::kRecording;
    return true;
}

void CCaptureDevice::StopRecording() {
    std::unique_ptr<CRecorder> recorder;
    {
        std::lock_guard lock(m_recorderMutex);
        // Moved out under the lock, so OnRawFrame sees no recorder from here on.
        recorder = std::move(m_recorder);
        m_recordState = RecordState::kIdle;
    }
    // Closed outside the lock: draining the queue must not hold up the
    // streaming thread.
    if (recorder) recorder->Close();
    // Without a recorder the last closed recording's count is kept.
    m_lastRecordedFrames = recorder ? recorder->FramesWritten() : m_lastRecordedFrames;
}

int64_t CCaptureDevice::RecordedFrames() const {
    std::lock_guard lock(m_recorderMutex);
    return m_recorder ? m_recorder->FramesWritten() : m_lastRecordedFrames;
}

}  // namespace velmora
