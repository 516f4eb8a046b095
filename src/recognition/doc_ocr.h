#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "recognition/lattice_decoder.h"
#include "recognition/ocr_interface.h"
#include "recognition/parallel_jobs.h"

namespace velmora {

// Progress report: fraction 0..1 and a UTF-8 status text. Any non-zero
// answer stops the job.
using OcrProgressCallback = std::function<int(double fraction, const char* text)>;

// A text region of the page: its mask (rectangle-sized, ink 255) and where
// it lies.
struct TextRegion {
    cv::Mat mask;
    cv::Rect rect;
};

class CharLanguageModel;

// One recognised character and where it lies.
struct OcrCharacter {
    std::string label;  // two GBK bytes
    cv::Rect box;       // the cut, in page pixels (region pixels inside RecognizeRegion)
    double distance = 0;
};

// The recognized text of one region.
struct RegionText {
    std::string text;  // GBK
    cv::Rect rect;
    std::vector<OcrCharacter> characters;  // in reading order, page pixels
};

// Photographed page to plain text: binarization, text regions, cuts by
// column projection, classifier, lattice, reading order.
class CDocOCR {
public:
    CDocOCR() = default;
    virtual ~CDocOCR();
    CDocOCR(const CDocOCR&) = delete;
    CDocOCR& operator=(const CDocOCR&) = delete;

    // Loads the template; false (with a line on standard output) when it
    // cannot be used.
    bool Initialize(const std::string& templatePath);
    // Recognizes a 3-channel or grey page into GBK text, regions joined by
    // six spaces on one line and "\r\n" between lines. False when the page
    // is empty, no template is loaded, no text region was found, or the
    // callback asked to stop.
    // `lines` (when given) receives the regions in reading order with
    // their characters' boxes, for a text layer.
    bool Recognize(const cv::Mat& page, std::string& text, const OcrProgressCallback& callback,
                   bool isBinary, std::vector<RegionText>* lines = nullptr);
    void Release();

    // The steps, open for tests.
    static std::vector<TextRegion> FindTextRegions(const cv::Mat& coarse, const cv::Mat& fine);
    std::string RecognizeRegion(const cv::Mat& mask, const cv::Mat& invertedGrey);
    // The same, character by character with their cuts (region pixels).
    std::vector<OcrCharacter> RecognizeRegionCharacters(const cv::Mat& mask,
                                                        const cv::Mat& invertedGrey);
    static std::string AssembleText(std::vector<RegionText> regions);
    // Puts regions in reading order (the order AssembleText joins them in).
    static void SortReadingOrder(std::vector<RegionText>& regions);

    void SetClassifier(std::unique_ptr<COCRInterface> classifier);
    // Character context in the lattice: several readings per cut, scored
    // together with the language model at `weight`. Without a model each
    // cut has its one best reading, as the recogniser always read.
    void SetLanguageModel(std::shared_ptr<const CharLanguageModel> model,
                          double weight = kDefaultLanguageModelWeight);
    static constexpr double kDefaultLanguageModelWeight = 0.15;
    // Threads that read text regions side by side (at least one).
    void SetThreads(unsigned threads) { m_threads = std::max(threads, 1u); }

private:
    double m_rejectThreshold = 0.32;
    int m_candidatesPerCharacter = 1;
    int m_thresholdConstant = 25;
    unsigned m_threads = JobThreads();
    std::shared_ptr<const CharLanguageModel> m_languageModel;
    double m_languageModelWeight = kDefaultLanguageModelWeight;
    std::unique_ptr<COCRInterface> m_classifier;
};

// Drops, among at least five regions, those more than three times as high as
// the median region: smeared lines of print are one line high, the texture
// of a photo is not.
void DropBlocksTallerThanLines(std::vector<TextRegion>& regions);

// Among at least five regions, cuts those more than 1.6 times as high as the
// median region at the rows where their ink thins out between two lines
// (the sideways smear of small print bridges lines).
void SplitMergedLines(std::vector<TextRegion>& regions);

// Column profile pieces of a region mask, split until each is narrower than
// `maxWidth`: pairs of first and last column.
std::vector<std::pair<int, int>> CutPieces(const cv::Mat& mask, int maxWidth);

}  // namespace velmora
