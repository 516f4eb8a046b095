/*
 * Implements ASCII case-insensitive name matching, token records, and a reader and writer of
 * little-endian matrix records, each a 12-byte header of rows, cols and type followed by the
 * element bytes. Open records the file size in m_readLeft. ReadHeader checks every header against
 * it and ReadElements subtracts what it consumes, so no record can claim more than the file still
 * holds. ReadMatrix and ReadDoubles both go through these two steps and leave the reason for any
 * failure in m_status, and the writer produces the same layout.
 */
#include "recognition/file_operator.h"

#include <algorithm>
#include <cstring>

namespace velmora {

namespace {

// ASCII only, so the comparison does not depend on the locale as tolower would.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

int32_t ReadLe32(const unsigned char* p) {
    // Assembles the value byte by byte, so the file is little-endian whatever the host; bytes FF
    // FF FF FF give -1 after the cast.
    const uint32_t v = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                       (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    return static_cast<int32_t>(v);
}

void WriteLe32(unsigned char* p, int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

}  // namespace

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) {
            return false;
        }
    }
    return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

bool IsToken(const OCRMatrix* m) {
    return m && m->type == kOcrByte && m->rows == 1 && m->cols >= 0 &&
           m->cols <= kOcrMaxTokenLength && m->HasStorage();
}

std::string TokenText(const OCRMatrix& m) {
    return std::string(reinterpret_cast<const char*>(m.data.data()), m.data.size());
}

OCRMatrixPtr MakeToken(std::string_view text) {
    // Text over 131 bytes is cut, not refused; the empty string gives a 1 × 0 token and skips the
    // memcpy.
    if (text.size() > static_cast<size_t>(kOcrMaxTokenLength)) {
        text = text.substr(0, kOcrMaxTokenLength);
    }
    OCRMatrixPtr m = CreateMatrix(kOcrByte, 1, static_cast<int32_t>(text.size()));
    if (m && !text.empty()) {
        std::memcpy(m->data.data(), text.data(), text.size());
    }
    return m;
}

// The base operator cannot write tokens and always reports failure.
int CFileOperator::WriteString(const std::string&) { return 1; }

// Reads a whole matrix first and converts it, whereas the Cmm override reads double records
// straight into the placed storage.
bool CFileOperator::ReadDoubles(const DoublePlacer& place) {
    OCRMatrixPtr m = ReadMatrix();
    if (!m || !MatrixToDouble(&m)) {
        return false;
    }
    double* out = place(m->rows, m->cols);
    if (!out) {
        return false;
    }
    std::copy_n(m->As<double>(), m->Count(), out);
    return true;
}

CCmmFileOperatorImp::~CCmmFileOperatorImp() { Close(); }

int CCmmFileOperatorImp::OpenWithMode(const std::string& path, const char* mode) {
    // Refuses while a write handle is already open, so an open file is never replaced.
    if (m_write || !mode) {
        return 1;
    }
    m_write.reset(std::fopen(path.c_str(), mode));
    return m_write ? 0 : 1;
}

int CCmmFileOperatorImp::Open(const std::string& path, bool forWriting) {
    if (forWriting) {
        return OpenWithMode(path, "wb");
    }
    if (m_read) {
        return 1;
    }
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        return 1;
    }
    // The size bounds every later read; a stream that cannot tell its size
    // (a pipe) is refused rather than read without a limit.
    if (std::fseek(file.get(), 0, SEEK_END) != 0) {
        return 1;
    }
    const long size = std::ftell(file.get());
    if (size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) {
        return 1;
    }
    // A template is tens of thousands of small records: read it in large
    // blocks rather than one system call for every few records.
    constexpr size_t kReadBuffer = size_t{1} << 20;
    // Allocated on the first open for reading and kept for later ones.
    if (!m_readBuffer) {
        m_readBuffer = std::make_unique<char[]>(kReadBuffer);
    }
    std::setvbuf(file.get(), m_readBuffer.get(), _IOFBF, kReadBuffer);
    // From here on m_readLeft counts the bytes still unread; ReadHeader and ReadElements subtract
    // from it.
    m_readLeft = size;
    m_read = std::move(file);
    m_status = MatrixReadStatus::Ok;
    return 0;
}

bool CCmmFileOperatorImp::ReadHeader(int32_t& rows, int32_t& cols, int32_t& type, int64_t& bytes) {
    if (!m_read) {
        m_status = MatrixReadStatus::NotOpen;
        return false;
    }
    unsigned char header[12];
    const size_t got = std::fread(header, 1, sizeof header, m_read.get());
    m_readLeft -= static_cast<int64_t>(got);
    // No byte at all is the normal end of a template; a partial header means the file was cut.
    if (got == 0) {
        m_status = MatrixReadStatus::EndOfFile;
        return false;
    }
    if (got < sizeof header) {
        m_status = MatrixReadStatus::Truncated;
        return false;
    }
    rows = ReadLe32(header);
    cols = ReadLe32(header + 4);
    type = ReadLe32(header + 8);
    if (rows < 0 || cols < 0) {
        m_status = MatrixReadStatus::Corrupt;
        return false;
    }
    // A type with no element size gives 0, which skips the bound check below and yields bytes 0.
    const int size = OcrElementSize(type);
    const int64_t count = static_cast<int64_t>(rows) * cols;  // at most 2^62
    // Divides instead of multiplying, so count times size can never overflow: with 100 bytes left
    // and doubles, 100 / 8 = 12, so a 3 × 5 record (15 elements) is refused while 3 × 4 passes.
    if (size > 0 && count > m_readLeft / size) {
        // Either cut short or a size no file of this length can hold; do not
        // allocate for it either way.
        m_status = MatrixReadStatus::Truncated;
        // With the count at zero, every later record with elements fails this same check.
        m_readLeft = 0;
        return false;
    }
    bytes = count * size;  // 0 for a type without elements
    return true;
}

bool CCmmFileOperatorImp::ReadElements(void* out, int64_t bytes) {
    // A zero-size block skips fread, so an empty matrix's data pointer is never used.
    if (bytes > 0 && std::fread(out, 1, static_cast<size_t>(bytes), m_read.get()) !=
                         static_cast<size_t>(bytes)) {
        m_status = MatrixReadStatus::Truncated;
        m_readLeft = 0;
        return false;
    }
    m_readLeft -= bytes;
    m_status = MatrixReadStatus::Ok;
    return true;
}

OCRMatrixPtr CCmmFileOperatorImp::ReadMatrix() {
    int32_t rows = 0, cols = 0, type = 0;
    int64_t bytes = 0;
    if (!ReadHeader(rows, cols, type, bytes)) {
        return nullptr;
    }
    if (OcrElementSize(type) == 0) {
        // A record of an unknown type carries no element bytes.
        auto m = std::make_unique<OCRMatrix>();
        m->type = type;
        m->rows = rows;
        m->cols = cols;
        m_status = MatrixReadStatus::Ok;
        return m;
    }
    // A shape that passed the file-size bound but that CreateMatrix still refuses is reported as
    // Corrupt.
    OCRMatrixPtr m = CreateMatrix(type, rows, cols);
    if (!m) {
        m_status = MatrixReadStatus::Corrupt;
        return nullptr;
    }
    return ReadElements(m->data.data(), bytes) ? std::move(m) : nullptr;
}

bool CCmmFileOperatorImp::ReadDoubles(const DoublePlacer& place) {
    int32_t rows = 0, cols = 0, type = 0;
    int64_t bytes = 0;
    if (!ReadHeader(rows, cols, type, bytes)) {
        return false;
    }
    // Set here, so a false return with status Ok means either a type without elements or a refusal
    // by place.
    m_status = MatrixReadStatus::Ok;
    if (OcrElementSize(type) == 0) {
        return false;  // nothing to convert; the record itself was read
    }
    // As doubles the elements must still fit one matrix's storage.
    if (static_cast<int64_t>(rows) * cols >
        kOcrMaxMatrixBytes / static_cast<int64_t>(sizeof(double))) {
        m_status = MatrixReadStatus::Corrupt;
        return false;
    }
    double* out = place(rows, cols);
    if (!out) {
        return false;
    }
    // Double records go from the file straight into the caller's storage, with no conversion.
    if (type == kOcrDouble) {
        return ReadElements(out, bytes);
    }
    // Other types through a matrix of their own, converted element by
    // element as MatrixToDouble does.
    OCRMatrixPtr raw = CreateMatrix(type, rows, cols);
    if (!raw) {
        m_status = MatrixReadStatus::Corrupt;
        return false;
    }
    if (!ReadElements(raw->data.data(), bytes)) {
        return false;
    }
    for (int64_t i = 0; i < raw->Count(); ++i) {
        out[i] = MatrixValue(*raw, i);
    }
    return true;
}

int CCmmFileOperatorImp::WriteMatrix(const OCRMatrix& m) {
    // Negative shapes are refused before anything is written, as the reader would treat them as
    // Corrupt.
    if (!m_write || m.rows < 0 || m.cols < 0) {
        return 1;
    }
    unsigned char header[12];
    WriteLe32(header, m.rows);
    WriteLe32(header + 4, m.cols);
    WriteLe32(header + 8, m.type);
    if (std::fwrite(header, 1, sizeof header, m_write.get()) != sizeof header) {
        return 1;
    }
    // An unknown type is written as a bare header, the form in which ReadMatrix reads it back.
    if (OcrElementSize(m.type) == 0) {
        return 0;
    }
    if (!m.HasStorage()) {
        return 1;
    }
    if (!m.data.empty() &&
        std::fwrite(m.data.data(), 1, m.data.size(), m_write.get()) != m.data.size()) {
        return 1;
    }
    return 0;
}

int CCmmFileOperatorImp::WriteString(const std::string& text) {
    // Unlike MakeToken, which would cut the text, this refuses an over-long string.
    if (text.size() > static_cast<size_t>(kOcrMaxTokenLength)) {
        return 1;
    }
    OCRMatrixPtr token = MakeToken(text);
    return token ? WriteMatrix(*token) : 1;
}

void CCmmFileOperatorImp::Close() {
    // Resetting both handles closes them through FileCloser; the status returns to NotOpen so a
    // later read reports that instead of a stale result.
    m_read.reset();
    if (m_write) {
        std::fflush(m_write.get());
    }
    m_write.reset();
    m_readLeft = 0;
    m_status = MatrixReadStatus::NotOpen;
}

std::unique_ptr<CFileOperator> CreateFileOperator(std::string_view name) {
    if (EqualsNoCase(name, "Cmm")) {
        return std::make_unique<CCmmFileOperatorImp>();
    }
    return nullptr;
}

}  // namespace velmora
