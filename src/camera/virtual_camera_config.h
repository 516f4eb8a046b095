#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace velmora {

// The program's hand on a running virtual camera: press its snapshot button
// or pull it out, as an operator would with a real one. Shared between the
// configuration and every camera opened from it.
class CVirtualCameraRemote {
public:
    void PressSnapshotButton() { m_presses.fetch_add(1); }
    void Unplug() { m_unplugged.store(true); }
    void PlugIn() { m_unplugged.store(false); }
    bool IsUnplugged() const { return m_unplugged.load(); }
    // Presses not yet handed to the camera; resets the count.
    int TakePresses() { return m_presses.exchange(0); }
    // Like a camera on a slow USB link: streams of more pixels than this
    // fail to start (0: any size streams).
    void RefuseStreamsAbove(int pixels) { m_streamPixelLimit.store(pixels); }
    bool RefusesStream(int width, int height) const {
        const int limit = m_streamPixelLimit.load();
        return limit > 0 && static_cast<long long>(width) * height > limit;
    }

private:
    std::atomic<int> m_presses{0};
    std::atomic<bool> m_unplugged{false};
    std::atomic<int> m_streamPixelLimit{0};
};

// What a virtual camera plays and how it introduces itself. It appears in
// the device enumeration beside the real cameras.
struct VirtualCameraConfig {
    // An image file, a folder of images (played in name order) or a video
    // file. Empty means the bundled sample scenes.
    std::string source;
    std::string vid = "3C4D";
    std::string pid = "1B2C";
    std::string friendlyName = "Velmora Virtual Camera";
    // Frame sizes offered, in capability order. Each source picture is fitted
    // into the chosen size (the rest of the frame in its border colour).
    std::vector<cv::Size> sizes{{2592, 1944}, {2048, 1536}, {1600, 1200}, {1280, 960}, {640, 480}};
    double framesPerSecond = 10.0;
    // A folder of images shows each one this long...
    double secondsPerPage = 3.0;
    // ...and then slides it out while the next slides in, so the scene moves
    // between pages the way a hand changing the document does. 0 switches
    // pages from one frame to the next.
    double movementSeconds = 0.5;
    // Presses of SIGUSR1 reach the snapshot button of a running camera.
    bool snapshotOnSigusr1 = true;
    std::shared_ptr<CVirtualCameraRemote> remote = std::make_shared<CVirtualCameraRemote>();
};

// The bundled sample scenes, the folder "scenes" as the data locator finds
// it, when it holds a picture; "" otherwise.
std::string DefaultSceneFolder();

}  // namespace velmora
