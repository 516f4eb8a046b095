#pragma once

#include <string>
#include <vector>

#include "base/atomic_file.h"

namespace velmora {

// A one-page PDF beside `imagePath`: the path with its extension (from the
// last ".") replaced by ".pdf", or the next free name when that is taken (a
// new capture never replaces a file). The page measures exactly the image's
// size in points. Returns the path of the PDF, "" when it was not written
// completely (nothing is then left under that name).
std::string WriteSinglePagePdf(const std::string& imagePath);

// A PDF at `documentPath` with its extension replaced by ".pdf", one page per
// file in list order, each page exactly as large in points as its image in
// pixels. ".jpg" files are embedded as they are, one-bit ".tif" pages as
// one-bit grey rows, anything else as a JPEG re-encoding (through a temporary
// file that is always removed). True only when every page was embedded and
// the file was saved completely; an unreadable page fails the whole PDF. An
// empty list writes nothing and fails. A multi-page TIF gives all its pages;
// a ".jpg" file is embedded only when it decodes whole (a cut-off or damaged
// JPEG fails the PDF rather than going in as it is). Replaces a file of the
// PDF's name.
bool WriteMultiPagePdf(const std::string& documentPath, const std::vector<std::string>& pageFiles);

// WriteMultiPagePdf with the choice of what a taken name does. Returns the
// path the PDF took, or "" with `why` saying what failed.
std::string WritePdfDocument(const std::string& documentPath,
                             const std::vector<std::string>& pageFiles, NameClash clash,
                             std::string* why = nullptr);

// The page count a PDF written by WritePdfDocument declares in its page
// tree, read back from the disk; -1 when the file is not such a complete PDF.
int CountPdfPages(const std::string& path);

// `path` cut at its last "." (when that dot belongs to the file name) with
// `extension` appended.
std::string ReplaceExtension(const std::string& path, const std::string& extension);

}  // namespace velmora
