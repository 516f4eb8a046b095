#pragma once

#include <string>
#include <vector>

#include "recognition/lattice_decoder.h"
#include "recognition/mark_position.h"
#include "recognition/ocr_interface.h"

namespace velmora {

struct OcrCharacter;

// The half-width Latin template beside the Chinese one.
inline constexpr const char* kLatinTemplateName = "OCR_Latin.tpl";

// A half-width reading: one printable ASCII byte (the Latin template's
// labels; Chinese labels are two GBK bytes).
bool IsHalfWidth(const std::string& label);

// A full-width form of an ASCII letter, digit or symbol of the Chinese
// template (０-９, Ａ-Ｚ, ａ-ｚ, ＠, ％, ／ ...), not one of the marks Chinese
// text uses as its own (，：；！？（）). With the Latin template loaded the
// half-width readings stand for these.
bool IsFullWidthAsciiForm(const std::string& label);

// Keeps the Latin readings a cut at `place` can be: a small mark only the
// marks that can sit there, a character-sized cut anything but the marks
// that are always small; no bar (- _ ~ =) on a cut more than 0.6 of the
// character size wide (`widthShare`: the cut's width over that size).
void KeepLatinFor(MarkPlace place, std::vector<OcrCandidate>& candidates, double widthShare = 0);

// A line's Latin heights in line pixels, from its half-width readings.
struct LatinLine {
    bool valid = false;
    int baseline = 0;
    double cap = 0;                    // cap height above the baseline
    double x = 0;                      // x-height above the baseline
    int capSamples = 0, xSamples = 0;  // glyphs they were measured on
};
LatinLine MeasureLatinLine(const std::vector<OcrCharacter>& characters, int characterSize);

// Once a line's Latin heights are known from its first reading, a reading
// that is as high as a capital in every face (l, 1, I, d ...) is doubted on
// a cut no higher than halfway between the x-height and the cap height:
// the stems of n, m and h cut apart read as l and 1 otherwise. True when a
// node lost score and the lattice should be read again.
bool DoubtShortTallReadings(const std::vector<OcrCharacter>& characters, int characterSize,
                            std::vector<CutRecord>& records);

// Decides what normalization cannot see in a line's half-width readings
// (characters in reading order, boxes in line pixels): lower or upper case
// of the letters drawn alike (c o s u v w x z and p), o from 0, comma from
// apostrophe, by the ink's height and place against the line's own Latin
// (its baseline and cap height), or against its Chinese characters'
// `characterSize` when it has too few Latin letters to tell.
void SettleLatinCase(std::vector<OcrCharacter>& characters, int characterSize);

// A half-width reading of , : ; ! ? ( ) whose cell is full width is the
// Chinese mark: half a character of blank after it (before an opening
// bracket), a colon or semicolon centred in blank on both sides, a closing
// bracket after a full-width opening one. Runs before MarkWordSpaces.
void SettleMarkWidths(std::vector<OcrCharacter>& characters, int characterSize);

// A cut read as a Latin full stop or comma is told apart by its ink's
// shape: a dot with a tail is clearly higher than wide, a stop is not. The
// reading that fits comes first, at the best distance.
void TellLatinStopFromComma(const cv::Mat& maskCut, std::vector<OcrCandidate>& candidates);

// Reads l, I and | as the digit one, o and O as zero and q as nine inside a number: a
// word (a run of half-width characters without a space) with digits and no
// other letter. Runs after MarkWordSpaces.
void SettleDigitsAmongDigits(std::vector<OcrCharacter>& characters);

// Marks a word space before a character: a gap between the cuts wider than
// a fifth of the line's `characterSize` (between two digits 0.3) and than
// twice the line's median gap between half-width characters, with a
// half-width character on either side and no Chinese mark (whose blank is
// its own cell).
void MarkWordSpaces(std::vector<OcrCharacter>& characters, int characterSize);

}  // namespace velmora
