// Linked into the test programs of a ThreadSanitizer build only. OpenCV runs
// its parallel loops on TBB's worker pool, which is not instrumented: TSan
// cannot see a loop's join and reports the buffers a loop's workers allocate
// and its caller frees as races. Here OpenCV runs every loop on the calling
// thread, so what TSan reports is about the project's own threads.
#include <opencv2/core/utility.hpp>

namespace {

const bool kOpenCvSerial = [] {
    cv::setNumThreads(0);
    return true;
}();

}  // namespace
