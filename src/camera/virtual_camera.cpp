/*
 * Plays a still page, a folder of pages or a video file as a camera that streams YUYV. Open loads
 * the source once. StreamLoop then runs on its own thread at the configured rate: it composes a
 * BGR frame (a fitted page, a slide between two pages, or the next video picture), applies the
 * simulated exposure and focus, converts to YUYV and hands it to the sink. Exposure, focus and the
 * snapshot callback are guarded by m_controlMutex because property calls write them while the loop
 * reads them. Presses come from the remote and, when enabled, from SIGUSR1.
 */
#include "camera/virtual_camera.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include <opencv2/imgproc.hpp>

#include "base/data_locator.h"
#include "base/log.h"
#include "output/image_file.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

// SIGUSR1 presses, counted by the handler and taken by a streaming camera.
std::atomic<int> g_sigusr1Presses{0};
static_assert(std::atomic<int>::is_always_lock_free,
              "the signal handler needs a lock-free counter");

// The handler only increments an atomic; the streaming thread takes the count with exchange(0).
void OnSigusr1(int) { g_sigusr1Presses.fetch_add(1); }

void InstallSigusr1Handler() {
    static std::once_flag once;
    // call_once installs the handler once however many cameras start their buttons; SA_RESTART
    // lets system calls interrupted by the signal resume.
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_handler = OnSigusr1;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGUSR1, &action, nullptr);
    });
}

bool IsImageFile(const fs::path& path) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    // The comparison uses the lowercased extension, so .JPG and .Png count as images too.
    return ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".bmp" || ext == ".tif" ||
           ext == ".tiff";
}

// A page of text on a desk, drawn at a slant: what plays when neither a
// source nor the bundled scenes are at hand.
cv::Mat BuiltInScene() {
    // A 2592x1944 frame filled with the desk colour; the page is a 1500x1900 rectangle turned by
    // -8 degrees about the frame's centre.
    cv::Mat scene(1944, 2592, CV_8UC3, cv::Scalar(52, 74, 98));
    cv::RotatedRect page(cv::Point2f(1296, 972), cv::Size2f(1500, 1900), -8.0f);
    cv::Point2f corners[4];
    page.points(corners);
    std::vector<cv::Point> polygon(corners, corners + 4);
    cv::fillConvexPoly(scene, polygon, cv::Scalar(236, 238, 240), cv::LINE_AA);
    const double angle = -8.0 * CV_PI / 180.0;
    const cv::Point2f centre = page.center;
    // turn rotates a point by the same -8 degrees about the page centre, so lines drawn on the
    // upright page follow its slant.
    auto turn = [&](cv::Point2f p) {
        cv::Point2f d = p - centre;
        return cv::Point(
            static_cast<int>(centre.x + d.x * std::cos(angle) - d.y * std::sin(angle)),
            static_cast<int>(centre.y + d.x * std::sin(angle) + d.y * std::cos(angle)));
    };
    for (int line = 0; line < 22; ++line) {
        float y = centre.y - 820 + line * 75.0f;
        float length = (line % 5 == 4) ? 700.0f : 1200.0f;
        cv::line(scene, turn({centre.x - 600, y}), turn({centre.x - 600 + length, y}),
                 cv::Scalar(40, 40, 40), 18, cv::LINE_AA);
    }
    return scene;
}

// The mean colour of the picture's outermost rows and columns: its own desk.
cv::Scalar BorderColour(const cv::Mat& picture) {
    const int last = picture.rows - 1, right = picture.cols - 1;
    const cv::Scalar sum = cv::sum(picture.row(0)) + cv::sum(picture.row(last)) +
                           cv::sum(picture.col(0)) + cv::sum(picture.col(right));
    // Corner pixels are counted twice, so the divisor is 2*cols + 2*rows; for a 100x50 picture the
    // sum is divided by 300.
    return sum * (1.0 / (2.0 * picture.cols + 2.0 * picture.rows));
}

// Fits a picture into the frame size, keeping its proportions. The rest of
// the frame is the picture's own desk colour: bars of another colour would
// draw two straight edges across the frame, which the page detector rightly
// takes for the sides of a page (a pen on a dark desk became a page).
cv::Mat FitInto(const cv::Mat& picture, cv::Size size) {
    cv::Mat frame(size, CV_8UC3, BorderColour(picture));
    // The smaller ratio makes the picture fit both ways: 1000x500 into 2592x1944 gives min(2.592,
    // 3.888) = 2.592, so 2592x1296, placed 324 rows from the top.
    const double scale = std::min(static_cast<double>(size.width) / picture.cols,
                                  static_cast<double>(size.height) / picture.rows);
    // Truncation may reach 0, so each side is kept at least 1; the clamps below keep it no larger
    // than the frame.
    cv::Size fitted(std::max(1, static_cast<int>(picture.cols * scale)),
                    std::max(1, static_cast<int>(picture.rows * scale)));
    fitted.width = std::min(fitted.width, size.width);
    fitted.height = std::min(fitted.height, size.height);
    cv::Mat resized;
    // INTER_AREA is used when shrinking and INTER_LINEAR when enlarging.
    cv::resize(picture, resized, fitted, 0, 0, scale < 1.0 ? cv::INTER_AREA : cv::INTER_LINEAR);
    resized.copyTo(frame(cv::Rect((size.width - fitted.width) / 2,
                                  (size.height - fitted.height) / 2, fitted.width, fitted.height)));
    return frame;
}

}  // namespace

std::string DefaultSceneFolder() {
    const fs::path folder = LocateDataFile("scenes");
    std::error_code error;
    // An empty result tells LoadSource to fall back to the built-in scene.
    if (folder.empty() || !fs::is_directory(folder, error)) return "";
    // The folder counts only when it holds at least one image file.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (IsImageFile(entry.path())) return folder.string();
    }
    return "";
}

void BgrToYuyv(const cv::Mat& bgr, std::vector<uint8_t>& yuyv) {
    // BT.601 video range, the encoding UVC cameras send and the preview's
    // YUYV conversion expects.
    yuyv.resize(static_cast<size_t>(bgr.cols & ~1) * bgr.rows * 2);
    uint8_t* out = yuyv.data();
    for (int y = 0; y < bgr.rows; ++y) {
        const uint8_t* in = bgr.ptr<uint8_t>(y);
        for (int x = 0; x + 1 < bgr.cols; x += 2, in += 6, out += 4) {
            const int b0 = in[0], g0 = in[1], r0 = in[2];
            const int b1 = in[3], g1 = in[4], r1 = in[5];
            // Both pixels share one U and V taken from their rounded average colour, while each
            // keeps its own Y.
            const int b = (b0 + b1 + 1) >> 1, g = (g0 + g1 + 1) >> 1, r = (r0 + r1 + 1) >> 1;
            // White (255,255,255) gives Y = ((220*255+128)>>8)+16 = 235 and U = V = 128, the top
            // of the video range.
            out[0] = static_cast<uint8_t>(((66 * r0 + 129 * g0 + 25 * b0 + 128) >> 8) + 16);
            out[1] = static_cast<uint8_t>(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
            out[2] = static_cast<uint8_t>(((66 * r1 + 129 * g1 + 25 * b1 + 128) >> 8) + 16);
            out[3] = static_cast<uint8_t>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
        }
    }
}

std::unique_ptr<CVirtualCamera> CVirtualCamera::Open(const VirtualCameraConfig& config) {
    std::unique_ptr<CVirtualCamera> camera(new CVirtualCamera(config));
    if (!camera->LoadSource()) return nullptr;
    return camera;
}

CVirtualCamera::CVirtualCamera(VirtualCameraConfig config) : m_config(std::move(config)) {
    // Rounding down clears the low bit, so 2591 becomes 2590.
    for (cv::Size& size : m_config.sizes) size.width &= ~1;  // YUYV pairs pixels
    // An empty size list or a rate of zero or less falls back to 2592x1944 at 10 frames per
    // second, and the first size is the starting format.
    if (m_config.sizes.empty()) m_config.sizes.push_back({2592, 1944});
    if (m_config.framesPerSecond <= 0) m_config.framesPerSecond = 10.0;
    m_format = {PixelFormat::Yuyv, m_config.sizes.front().width, m_config.sizes.front().height};
}

CVirtualCamera::~CVirtualCamera() { StopStreaming(); }

bool CVirtualCamera::LoadSource() {
    // An empty configured source means the bundled scenes, and when there are none, the built-in
    // drawing.
    std::string source = m_config.source.empty() ? DefaultSceneFolder() : m_config.source;
    std::error_code error;
    // The filesystem calls report through error instead of throwing; the try catches OpenCV
    // exceptions from reading images and opening video.
    try {
        if (source.empty()) {
            m_pages.push_back(BuiltInScene());
        } else if (fs::is_directory(source, error)) {
            std::vector<fs::path> files;
            for (const auto& entry : fs::directory_iterator(source, error)) {
                if (entry.is_regular_file() && IsImageFile(entry.path()))
                    files.push_back(entry.path());
            }
            // Sorted by path, so pages play in name order whatever order the directory lists them
            // in.
            std::sort(files.begin(), files.end());
            for (const fs::path& file : files) {
                cv::Mat page = ReadImageFile(file.string(), ImageReadMode::kColor);
                if (!page.empty()) m_pages.push_back(page);
            }
        } else if (IsImageFile(source)) {
            cv::Mat page = ReadImageFile(source, ImageReadMode::kColor);
            if (!page.empty()) m_pages.push_back(page);
        } else if (fs::is_regular_file(source, error) &&
                   (m_video = CVideoFileReader::Open(source))) {
            m_videoPath = source;
        }
    } catch (const cv::Exception& exception) {
        LogDiagnostic("virtual camera source " + source + ": " + exception.what());
        return false;
    }
    // A folder or image that yields no readable picture, or a path that is neither image nor
    // video, fails Open.
    if (m_pages.empty() && !m_video) {
        LogDiagnostic("virtual camera: nothing playable in '" + source + "'");
        return false;
    }
    return true;
}

std::vector<StreamFormat> CVirtualCamera::Formats() {
    std::vector<StreamFormat> formats;
    for (const cv::Size& size : m_config.sizes)
        formats.push_back({PixelFormat::Yuyv, size.width, size.height});
    return formats;
}

bool CVirtualCamera::SetFormat(const StreamFormat& format) {
    if (m_streamThread.joinable()) return false;
    std::vector<StreamFormat> formats = Formats();
    if (std::find(formats.begin(), formats.end(), format) == formats.end()) return false;
    // The fitted pages belong to the old size, so a changed format drops them; since SetFormat
    // refuses while streaming, the stream thread never sees the cache change.
    if (!(format == m_format)) m_fittedPages.clear();
    m_format = format;
    return true;
}

StreamFormat CVirtualCamera::CurrentFormat() { return m_format; }

double CVirtualCamera::FramesPerSecond() { return m_config.framesPerSecond; }

cv::Mat CVirtualCamera::FittedPage(size_t index) {
    // The cache is rebuilt whole when its count differs from the pages, which after a format
    // change means it is empty.
    if (m_fittedPages.size() != m_pages.size()) {
        m_fittedPages.clear();
        for (const cv::Mat& page : m_pages)
            m_fittedPages.push_back(FitInto(page, {m_format.width, m_format.height}));
    }
    // The modulo wraps the index, so the pages loop: with 3 pages, index 4 is page 1.
    return m_fittedPages[index % m_fittedPages.size()];
}

cv::Mat CVirtualCamera::ComposeFrame(double seconds) {
    const cv::Size size(m_format.width, m_format.height);
    if (m_video) {
        cv::Mat picture;
        // At the end of the video it rewinds and reads again; if that fails too, an empty Mat is
        // returned and StreamLoop sends nothing for that tick.
        if (!m_video->Read(picture) || picture.empty()) {
            // Play in a loop.
            if (!m_video->Rewind() || !m_video->Read(picture) || picture.empty()) return cv::Mat();
        }
        return FitInto(picture, size);
    }
    // A single page never slides.
    if (m_pages.size() == 1) return FittedPage(0);
    const double still = std::max(0.05, m_config.secondsPerPage);
    const double moving = std::max(0.0, m_config.movementSeconds);
    const double period = still + moving;
    // With 4 s per page and 1 s of movement the period is 5 s: at 12.5 s the index is 2 and within
    // is 2.5, so page 2 is still; at 14.5 s within is 4.5, so the fraction is 0.5 and a 2592-wide
    // frame shifts by 1296.
    const size_t index = static_cast<size_t>(seconds / period);
    const double within = seconds - static_cast<double>(index) * period;
    if (within < still || moving <= 0.0) return FittedPage(index);
    // The page slides out to the left while the next one slides in.
    const double fraction = std::clamp((within - still) / moving, 0.0, 1.0);
    const int shift = std::clamp(static_cast<int>(fraction * size.width), 0, size.width);
    cv::Mat frame(size, CV_8UC3);
    cv::Mat current = FittedPage(index);
    cv::Mat next = FittedPage(index + 1);
    // A shift of 0 or the full width would give an empty rectangle, so each copy runs only when it
    // has columns to copy.
    if (shift < size.width) {
        current(cv::Rect(shift, 0, size.width - shift, size.height))
            .copyTo(frame(cv::Rect(0, 0, size.width - shift, size.height)));
    }
    if (shift > 0) {
        next(cv::Rect(0, 0, shift, size.height))
            .copyTo(frame(cv::Rect(size.width - shift, 0, shift, size.height)));
    }
    return frame;
}

std::pair<PropertyValue, PropertyValue> CVirtualCamera::ControlValues() {
    std::lock_guard lock(m_controlMutex);
    return {m_exposure, m_focus};
}

void CVirtualCamera::ApplyControls(cv::Mat& frame) {
    const auto [exposure, focus] = ControlValues();
    const PropertyRange exposureRange = ExposureRange();
    const PropertyRange focusRange = FocusRange();
    // In automatic mode or at the default value the frame is untouched. Two steps above the
    // default give gain 2, two below give 0.5, and convertTo saturates at 255.
    if (exposure.flags == kPropertyManual && exposure.value != exposureRange.defaultValue) {
        // One exposure step doubles or halves the light every two steps.
        const double gain = std::pow(2.0, (exposure.value - exposureRange.defaultValue) / 2.0);
        frame.convertTo(frame, -1, gain, 0);
    }
    if (focus.flags == kPropertyManual && focus.value != focusRange.defaultValue) {
        // The distance from the default over 16 is the blur: 8 steps give sigma 0.5, while 4 steps
        // (0.25) stay under 0.3 and leave the frame sharp.
        const double sigma = std::abs(focus.value - focusRange.defaultValue) / 16.0;
        if (sigma >= 0.3) cv::GaussianBlur(frame, frame, cv::Size(), sigma);
    }
}

bool CVirtualCamera::StartStreaming(RawFrameSink frames, DeviceLostSink lost) {
    if (m_streamThread.joinable()) return true;
    // The remote can make the camera act unplugged or refuse a size, so starting fails as it would
    // on a real device.
    if (m_config.remote && m_config.remote->IsUnplugged()) return false;
    if (m_config.remote && m_config.remote->RefusesStream(m_format.width, m_format.height)) {
        return false;
    }
    m_streamThread = std::jthread([this, frames = std::move(frames), lost = std::move(lost)](
                                      std::stop_token stop) { StreamLoop(stop, frames, lost); });
    return true;
}

void CVirtualCamera::StopStreaming() {
    if (!m_streamThread.joinable()) return;
    // No eventfd is needed: the loop's wait_until takes the stop token and wakes on request_stop.
    m_streamThread.request_stop();
    m_streamThread.join();
}

void CVirtualCamera::StreamLoop(std::stop_token stop, RawFrameSink frames, DeviceLostSink lost) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    // At 10 frames per second the period is 100 ms.
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(1.0 / m_config.framesPerSecond));
    auto next = start;
    std::vector<uint8_t> yuyv;
    cv::Mat lastComposed;
    PropertyValue lastExposure;
    PropertyValue lastFocus;
    std::mutex sleepMutex;
    std::condition_variable_any sleeper;
    while (!stop.stop_requested()) {
        if (m_config.remote && m_config.remote->IsUnplugged()) {
            if (lost) lost();
            return;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        cv::Mat composed = ComposeFrame(seconds);
        if (!composed.empty()) {
            PropertyValue exposure;
            PropertyValue focus;
            {
                std::lock_guard lock(m_controlMutex);
                exposure = m_exposure;
                focus = m_focus;
            }
            // A still page with unchanged controls is converted only once.
            const bool same =
                composed.data == lastComposed.data && exposure.value == lastExposure.value &&
                exposure.flags == lastExposure.flags && focus.value == lastFocus.value &&
                focus.flags == lastFocus.flags && !yuyv.empty();
            if (!same) {
                // The clone keeps the controls from changing the cached fitted page.
                cv::Mat frame = composed.clone();
                ApplyControls(frame);
                BgrToYuyv(frame, yuyv);
                lastComposed = composed;
                lastExposure = exposure;
                lastFocus = focus;
            }
            // The view points into yuyv, which stays as it is until the next frame is converted; a
            // sink that keeps the frame must copy it.
            if (frames) frames(RawFrameView{yuyv.data(), yuyv.size(), m_format});
        }
        int presses = m_config.remote ? m_config.remote->TakePresses() : 0;
        SnapshotSink snapshot;
        {
            std::lock_guard lock(m_controlMutex);
            snapshot = m_snapshot;
        }
        // SIGUSR1 presses are taken only while a callback is set, so presses made before
        // StartSnapshotButton wait in the counter.
        if (snapshot && m_config.snapshotOnSigusr1) presses += g_sigusr1Presses.exchange(0);
        // Each press fires the copied callback once, outside the lock.
        for (int i = 0; snapshot && i < presses; ++i) snapshot();

        next += period;
        const auto now = Clock::now();
        // When composing or the sink overran the period, the schedule restarts from now instead of
        // sending frames back to back to catch up.
        if (next < now) next = now;  // a slow consumer costs frames, not a backlog
        std::unique_lock lock(sleepMutex);
        // The predicate is always false, so this waits until next or until a stop is requested,
        // whichever comes first.
        sleeper.wait_until(lock, stop, next, [] { return false; });
    }
}

std::optional<PropertyRange> CVirtualCamera::QueryProperty(CameraProperty property) {
    return property == CameraProperty::Exposure ? ExposureRange() : FocusRange();
}

std::optional<PropertyValue> CVirtualCamera::ReadProperty(CameraProperty property) {
    std::lock_guard lock(m_controlMutex);
    return property == CameraProperty::Exposure ? m_exposure : m_focus;
}

bool CVirtualCamera::WriteProperty(CameraProperty property, int value, bool automatic) {
    const PropertyRange range =
        property == CameraProperty::Exposure ? ExposureRange() : FocusRange();
    std::lock_guard lock(m_controlMutex);
    PropertyValue& target = property == CameraProperty::Exposure ? m_exposure : m_focus;
    if (automatic) {
        // Like a UVC camera, automatic mode keeps the last manual value.
        target.flags = kPropertyAuto;
        return true;
    }
    // A manual value outside the range fails and leaves the property as it was.
    if (value < range.minimum || value > range.maximum) return false;
    target = {value, kPropertyManual};
    return true;
}

bool CVirtualCamera::StartSnapshotButton(SnapshotSink pressed) {
    // The handler is installed only when SIGUSR1 presses are enabled, and only on the first call.
    if (m_config.snapshotOnSigusr1) InstallSigusr1Handler();
    std::lock_guard lock(m_controlMutex);
    m_snapshot = std::move(pressed);
    return true;
}

void CVirtualCamera::StopSnapshotButton() {
    std::lock_guard lock(m_controlMutex);
    m_snapshot = nullptr;
}

std::vector<CameraControl> CVirtualCamera::ListControls() {
    const auto [exposure, focus] = ControlValues();
    const PropertyRange exposureRange = ExposureRange();
    const PropertyRange focusRange = FocusRange();
    // The controls a UVC document camera lists for exposure and focus, under
    // their V4L2 ids, so the property pages treat both kinds alike.
    std::vector<CameraControl> controls(4);
    // The Auto Exposure menu offers only manual and aperture priority, the two modes SetControl
    // tells apart.
    controls[0] = {
        V4L2_CID_EXPOSURE_AUTO,
        "Auto Exposure",
        CameraControl::Type::kMenu,
        V4L2_EXPOSURE_MANUAL,
        V4L2_EXPOSURE_APERTURE_PRIORITY,
        1,
        V4L2_EXPOSURE_APERTURE_PRIORITY,
        exposure.flags == kPropertyAuto ? V4L2_EXPOSURE_APERTURE_PRIORITY : V4L2_EXPOSURE_MANUAL,
        {{V4L2_EXPOSURE_MANUAL, "Manual Mode"},
         {V4L2_EXPOSURE_APERTURE_PRIORITY, "Aperture Priority Mode"}},
        false,
        false};
    // The absolute value is marked inactive while exposure is automatic, as is focus below.
    controls[1] = {V4L2_CID_EXPOSURE_ABSOLUTE,
                   "Exposure Time, Absolute",
                   CameraControl::Type::kInteger,
                   exposureRange.minimum,
                   exposureRange.maximum,
                   exposureRange.step,
                   exposureRange.defaultValue,
                   exposure.value,
                   {},
                   exposure.flags == kPropertyAuto,
                   false};
    controls[2] = {V4L2_CID_FOCUS_AUTO,
                   "Focus, Automatic Continuous",
                   CameraControl::Type::kBoolean,
                   0,
                   1,
                   1,
                   1,
                   focus.flags == kPropertyAuto ? 1 : 0,
                   {},
                   false,
                   false};
    controls[3] = {V4L2_CID_FOCUS_ABSOLUTE,
                   "Focus, Absolute",
                   CameraControl::Type::kInteger,
                   focusRange.minimum,
                   focusRange.maximum,
                   focusRange.step,
                   focusRange.defaultValue,
                   focus.value,
                   {},
                   focus.flags == kPropertyAuto,
                   false};
    return controls;
}

bool CVirtualCamera::SetControl(uint32_t id, int value) {
    PropertyValue current;
    switch (id) {
        case V4L2_CID_EXPOSURE_AUTO:
            // Switching the mode keeps the current value, so a return to manual restores it.
            current = *ReadProperty(CameraProperty::Exposure);
            return WriteProperty(CameraProperty::Exposure, current.value,
                                 value != V4L2_EXPOSURE_MANUAL);
        case V4L2_CID_EXPOSURE_ABSOLUTE:
            return WriteProperty(CameraProperty::Exposure, value, false);
        case V4L2_CID_FOCUS_AUTO:
            current = *ReadProperty(CameraProperty::Focus);
            return WriteProperty(CameraProperty::Focus, current.value, value != 0);
        case V4L2_CID_FOCUS_ABSOLUTE:
            return WriteProperty(CameraProperty::Focus, value, false);
        // Any other control id fails.
        default:
            return false;
    }
}

}  // namespace velmora
