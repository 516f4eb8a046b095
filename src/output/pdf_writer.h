#pragma once

#include <string>
#include <vector>

namespace velmora {

// A one-page PDF beside `imagePath`: the path with its extension (from the
// last ".") replaced by ".pdf". The page measures exactly the image's size in
// points. True only when the whole PDF is on disk under its final name; a
// failed write leaves no file there (an older file of that name stays).
bool WriteSinglePagePdf(const std::string& imagePath);

// A PDF at `documentPath` with its extension replaced by ".pdf", one page per
// file in list order, each page exactly as large in points as its image in
// pixels. ".jpg" files are embedded as they are, one-bit ".tif" pages as
// one-bit grey rows, anything else as a JPEG re-encoding (through a temporary
// file that is always removed). True only when every page was embedded and
// the file was saved completely; an unreadable page fails the whole PDF. An
// empty list writes nothing and fails.
bool WriteMultiPagePdf(const std::string& documentPath, const std::vector<std::string>& pageFiles);

// `path` cut at its last "." (when that dot belongs to the file name) with
// `extension` appended.
std::string ReplaceExtension(const std::string& path, const std::string& extension);

}  // namespace velmora
