#pragma once

// The recogniser's steps one by one, for the recogniser itself, the
// template trainer (which cuts its samples as reading does) and the tests.
// Callers that only read pages use doc_ocr.h.

#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "recognition/doc_ocr.h"

namespace velmora {

// A text region of the page: its mask (rectangle-sized, ink 255) and where
// it lies.
struct TextRegion {
    cv::Mat mask;
    cv::Rect rect;
};

// The connected ink parts of a coarse binary page (ink black), labelled once
// for both the print's part size and the text regions: label 0 is the
// paper, 1..count-1 the parts, with their statistics in `stats`.
struct InkParts {
    cv::Mat labels;
    cv::Mat stats;
    int count = 0;
};
InkParts LabelInk(const cv::Mat& coarse);

// The height of the print's character parts: the upper quartile of the ink
// parts' heights, specks left out; 0 when there are none.
int PrintPartSize(const InkParts& parts);
int PrintPartSize(const cv::Mat& coarse);

// The fine mask of small print: the stroke mask (FineBinary) together with
// a plain adaptive threshold of the grey, which fills the dark bands that
// strokes a pixel apart blur into (the stroke filter finds their edges).
cv::Mat SmallPrintFineBinary(const cv::Mat& grey, int thresholdConstant);

// The text regions of a binarised page: `coarse` finds where lines lie,
// `fine` gives their ink.
std::vector<TextRegion> FindTextRegions(const cv::Mat& coarse, const cv::Mat& fine);
// The same with the coarse page's ink parts already labelled.
std::vector<TextRegion> FindTextRegions(const InkParts& parts, const cv::Mat& fine);

// One region's text (GBK), and the same character by character with their
// cuts (region pixels).
std::string RecognizeRegion(CDocOCR& ocr, const cv::Mat& mask, const cv::Mat& invertedGrey);
std::vector<OcrCharacter> RecognizeRegionCharacters(CDocOCR& ocr, const cv::Mat& mask,
                                                    const cv::Mat& invertedGrey);

// Regions joined into the page's text: six spaces between regions of a
// line, "\r\n" between lines, in reading order.
std::string AssembleText(std::vector<RegionText> regions);
// Puts regions in reading order (the order AssembleText joins them in).
void SortReadingOrder(std::vector<RegionText>& regions);

// Drops, among at least five regions, those more than three times as high as
// the median region: smeared lines of print are one line high, the texture
// of a photo is not.
void DropBlocksTallerThanLines(std::vector<TextRegion>& regions);

// Among at least five regions, cuts those more than 1.6 times as high as the
// median region at the rows where their ink thins out between two lines
// (the sideways smear of small print bridges lines).
void SplitMergedLines(std::vector<TextRegion>& regions);

// Drops the regions whose characters were read, on average, no nearer than
// `distance` to their classes: the texture of a photo or a pattern cut into
// character-sized pieces reads as a string of rare characters, each near the
// reject distance, while even small print reads well nearer on average.
void DropRegionsReadFar(std::vector<RegionText>& regions, double distance);

// Column profile pieces of a region mask, split until each is narrower than
// `maxWidth`: pairs of first and last column.
std::vector<std::pair<int, int>> CutPieces(const cv::Mat& mask, int maxWidth);

}  // namespace velmora
