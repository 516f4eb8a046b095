#pragma once

#include <string>

namespace velmora {

// Writes UTF-8 text as a plain text file, ending with a line break: under a
// temporary name first and moved into place only when complete, so a full
// disk never leaves half a file. False when it could not be written.
bool WriteTextDocument(const std::string& path, const std::string& utf8);

// Where the text goes when the word-processor document cannot be written:
// the document's path with ".txt" for its ".doc" (any other path gets
// ".txt" appended).
std::string TextFallbackPath(const std::string& documentPath);

}  // namespace velmora
