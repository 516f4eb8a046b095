#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/atomic_file.h"

namespace velmora {

// A one-page PDF beside `imagePath`: the path with its extension (from the
// last ".") replaced by ".pdf", or the next free name when that is taken (a
// new capture never replaces a file). The page has the image's physical size
// when the file states its resolution (JFIF density, TIFF resolution), else
// one point per pixel. Returns the path of the PDF, "" when it was not written
// completely (nothing is then left under that name).
std::string WriteSinglePagePdf(const std::string& imagePath);

// A PDF at `documentPath` with its extension replaced by ".pdf", one page per
// file in list order, each page at its image's physical size when the file
// states a resolution (a JPEG's JFIF density in dots per inch or centimetre,
// a TIF page's resolution), otherwise one point per image pixel as before. ".jpg" files are
// embedded as they are, one-bit ".tif" pages as one-bit grey rows, anything else as a JPEG
// re-encoding (through a temporary file that is always removed). True only when every page was
// embedded and the file was saved completely; an unreadable page fails the whole PDF. An empty list
// writes nothing and fails. A multi-page TIF gives all its pages; a ".jpg" file is embedded only
// when it decodes whole (a cut-off or damaged JPEG fails the PDF rather than going in as it is).
// Replaces a file of the PDF's name.
bool WriteMultiPagePdf(const std::string& documentPath, const std::vector<std::string>& pageFiles);

// One character of a page's text layer: its text (UTF-8, normally one
// character) and its box in the page image's pixels (origin top left).
struct PdfTextChar {
    std::string utf8;
    int x = 0, y = 0, width = 0, height = 0;
};
// A page's text layer: its lines in reading order, each line's characters
// from left to right.
using PdfTextLayer = std::vector<std::vector<PdfTextChar>>;

// WriteMultiPagePdf with a searchable text layer: over
// page i the lines of layers[i] are drawn invisibly (text render mode 3),
// each character starting at its box and advancing to the next one's, in
// a CJK TrueType face as a Type0 CID font (Identity-H, with a ToUnicode
// map, not embedded: nothing of it is ever painted), so that PDF readers
// find, select and copy the text. Pages past the end of `layers` get no
// text. Fails as WriteMultiPagePdf does, and when text is asked for but no
// CJK TrueType face is installed (PdfTextFontPath()).
bool WriteMultiPagePdf(const std::string& documentPath, const std::vector<std::string>& pageFiles,
                       const std::vector<PdfTextLayer>& layers);

// The TrueType face (file, index in a collection) the text layer names, the
// first installed of WenQuanYi Micro Hei, Droid Sans Fallback, WenQuanYi Zen
// Hei and AR PL UMing; an empty path when none is.
std::pair<std::string, int> PdfTextFontPath();

// WriteMultiPagePdf with the choice of what a taken name does, and text
// layers as above. Returns the path the PDF took, or "" with `why` saying
// what failed.
std::string WritePdfDocument(const std::string& documentPath,
                             const std::vector<std::string>& pageFiles, NameClash clash,
                             std::string* why = nullptr,
                             const std::vector<PdfTextLayer>& layers = {});

// The page count a PDF written by WritePdfDocument declares in its page
// tree, read back from the disk; -1 when the file is not such a complete PDF.
int CountPdfPages(const std::string& path);

// `path` cut at its last "." (when that dot belongs to the file name) with
// `extension` appended.
std::string ReplaceExtension(const std::string& path, const std::string& extension);

}  // namespace velmora
