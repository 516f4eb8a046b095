/*
 * Writes text files through AtomicFile's temporary path and Commit, and derives the ".txt" path
 * used when a ".doc" cannot be written.
 */
#include "output/text_document.h"

#include <fstream>

#include "base/atomic_file.h"

namespace velmora {

bool WriteTextDocument(const std::string& path, const std::string& utf8) {
    AtomicFile target(path);
    if (target.TempPath().empty()) return false;
    std::ofstream file(target.TempPath(), std::ios::binary | std::ios::trunc);
    file << utf8;
    // Adds a final line break only when one is missing: "a" becomes "a\n", and empty text becomes
    // a single line break.
    if (utf8.empty() || utf8.back() != '\n') file << '\n';
    file.close();
    if (!file) return false;
    return target.Commit();
}

std::string TextFallbackPath(const std::string& documentPath) {
    const std::string doc = ".doc";
    // The path must be longer than ".doc" itself: "scan.doc" gives "scan.txt", while ".doc" alone
    // gives ".doc.txt".
    if (documentPath.size() > doc.size() &&
        documentPath.compare(documentPath.size() - doc.size(), doc.size(), doc) == 0) {
        return documentPath.substr(0, documentPath.size() - doc.size()) + ".txt";
    }
    return documentPath + ".txt";
}

}  // namespace velmora
