#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace velmora {

// How pages that are not black-and-white are binarised before decoding
// (OpenCV's Gaussian adaptive threshold).
struct BarcodeParameters {
    int blockSize = 131;
    int constant = 30;
};

// Clears `results`, then appends, for every code zbar finds on the page, its
// symbol name ("QR-Code", "EAN-13", ...) and its data as UTF-8 text. QR byte
// data is taken as bytes and decoded here: zbar applies an ECI character set
// it knows; data without one is UTF-8 when valid, otherwise GB18030. `isBinary`
// (black-and-white pages) skips the adaptive threshold. False only when zbar
// could not be set up; an empty page gives no results and true.
bool ScanBarcodes(const cv::Mat& page, std::vector<std::string>& results,
                  const BarcodeParameters& parameters, bool isBinary);

// {"Code":[{"TYPE":"DATA"},...]} for the (type, data) pairs of `results`,
// with quotes, backslashes and control characters escaped so the text is
// always valid JSON; bytes that are not UTF-8 are kept as the Latin-1
// characters of the same value. False (and `json` untouched) for an empty list.
bool BarcodesToJson(const std::vector<std::string>& results, std::string& json);

// Whether barcode data can serve as a file name inside the output folder: not
// empty, not "." or "..", no path separator or other character forbidden in
// file names (\ / : * ? < > |), no NUL or other control character, and short
// enough to leave room for a page suffix and an extension.
bool IsUsableAsFileName(const std::string& data);

}  // namespace velmora
