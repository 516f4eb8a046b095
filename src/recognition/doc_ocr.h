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

class CharLanguageModel;

// One recognised character and where it lies.
struct OcrCharacter {
    std::string label;  // two GBK bytes, or one ASCII byte for a half-width character
    cv::Rect box;       // the cut, in page pixels (region pixels while a region is read)
    double distance = 0;
    bool spaceBefore = false;  // a word space lies between it and the character before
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

    // Loads the template; false (with a line in the diagnostic log) when it
    // cannot be used. The half-width Latin template beside it
    // (kLatinTemplateName) is loaded too when it is there; without it Latin
    // letters and digits read as the Chinese template's full-width ones.
    bool Initialize(const std::string& templatePath);
    // Recognizes a 3-channel or grey page into GBK text, regions joined by
    // six spaces on one line and "\r\n" between lines. False when the page
    // is empty, no template is loaded, the picture shows no plain paper
    // (noise), no text region was found, or the callback asked to stop.
    // `lines` (when given) receives the regions in reading order with
    // their characters' boxes, for a text layer.
    bool Recognize(const cv::Mat& page, std::string& text, const OcrProgressCallback& callback,
                   bool isBinary, std::vector<RegionText>* lines = nullptr);
    void Release();

    void SetClassifier(std::unique_ptr<COCRInterface> classifier);
    // Half-width Latin letters, digits and symbols (one-byte ASCII labels),
    // read beside the Chinese classifier on every cut narrow enough; null
    // reads Chinese only.
    void SetLatinClassifier(std::unique_ptr<COCRInterface> classifier);
    // Character context in the lattice: several readings per cut, scored
    // together with the language model at `weight`. Without a model each
    // cut has its one best reading, as the recogniser always read.
    void SetLanguageModel(std::shared_ptr<const CharLanguageModel> model,
                          double weight = kDefaultLanguageModelWeight);
    static constexpr double kDefaultLanguageModelWeight = 0.15;
    // Threads that read text regions side by side (at least one).
    void SetThreads(unsigned threads) { m_threads = std::max(threads, 1u); }

private:
    // One region's characters with their cuts (region pixels); the steps
    // header reads a region through it.
    std::vector<OcrCharacter> RecognizeRegionCharacters(const cv::Mat& mask,
                                                        const cv::Mat& invertedGrey);
    friend std::vector<OcrCharacter> RecognizeRegionCharacters(CDocOCR& ocr, const cv::Mat& mask,
                                                               const cv::Mat& invertedGrey);

    double m_rejectThreshold = 0.32;
    int m_candidatesPerCharacter = 1;
    int m_thresholdConstant = 25;
    unsigned m_threads = JobThreads();
    std::shared_ptr<const CharLanguageModel> m_languageModel;
    double m_languageModelWeight = kDefaultLanguageModelWeight;
    std::unique_ptr<COCRInterface> m_classifier;
    std::unique_ptr<COCRInterface> m_latinClassifier;
};

}  // namespace velmora
