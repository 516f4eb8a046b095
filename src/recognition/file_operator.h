#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "recognition/ocr_matrix.h"

namespace velmora {

// Longest token (a 1-row byte record) the template grammar accepts.
constexpr int kOcrMaxTokenLength = 131;

// Why the last ReadMatrix gave no matrix.
enum class MatrixReadStatus {
    Ok,
    EndOfFile,  // nothing left: the normal end of a template
    Truncated,  // a header or element block cut short
    Corrupt,    // impossible sizes (negative, or more bytes than the file holds)
    NotOpen,
};

// Storage for a record read as doubles: called with the record's shape,
// returns room for rows·cols doubles, or null to refuse the record.
using DoublePlacer = std::function<double*(int32_t rows, int32_t cols)>;

// Matrix file access with one read handle and one write handle.
class CFileOperator {
public:
    virtual ~CFileOperator() = default;
    // Opens the write handle with an fopen mode; 0 ok, 1 failure.
    virtual int OpenWithMode(const std::string& path, const char* mode) = 0;
    // "wb" write handle or "rb" read handle; fails while that handle is open.
    virtual int Open(const std::string& path, bool forWriting) = 0;
    // The next record, or null at the end of the file or on a bad record
    // (LastReadStatus tells which).
    virtual OCRMatrixPtr ReadMatrix() = 0;
    // The next record converted to doubles, straight into the storage
    // `place` gives once the record is known to fit what is left of the
    // file: no matrix of its own for every record. False at the end of the
    // file or on a bad record (LastReadStatus tells which), for a record of
    // a type without elements, or when `place` refuses.
    virtual bool ReadDoubles(const DoublePlacer& place);
    // 0 ok, 1 failure.
    virtual int WriteMatrix(const OCRMatrix& m) = 0;
    virtual void Close() = 0;
    // Writes text as a token; 0 ok, 1 failure.
    virtual int WriteString(const std::string& text);
    virtual MatrixReadStatus LastReadStatus() const = 0;
};

// Little-endian matrix records: rows, cols, type (int32 each), then the
// elements. Every read is bounded by what is left in the file, so a hostile
// header can never make it allocate more than the file's size.
class CCmmFileOperatorImp : public CFileOperator {
public:
    ~CCmmFileOperatorImp() override;
    int OpenWithMode(const std::string& path, const char* mode) override;
    int Open(const std::string& path, bool forWriting) override;
    OCRMatrixPtr ReadMatrix() override;
    bool ReadDoubles(const DoublePlacer& place) override;
    int WriteMatrix(const OCRMatrix& m) override;
    void Close() override;
    int WriteString(const std::string& text) override;
    MatrixReadStatus LastReadStatus() const override { return m_status; }

private:
    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

    // Reads and checks a record header; `bytes` is the size of its elements,
    // known to fit what is left of the file.
    bool ReadHeader(int32_t& rows, int32_t& cols, int32_t& type, int64_t& bytes);
    bool ReadElements(void* out, int64_t bytes);

    // Declared before the handle that uses it, so it outlives it.
    std::unique_ptr<char[]> m_readBuffer;
    FilePtr m_read;
    FilePtr m_write;
    int64_t m_readLeft = 0;  // bytes not yet consumed on the read handle
    MatrixReadStatus m_status = MatrixReadStatus::NotOpen;
};

// "Cmm" (any case) gives the file operator; any other name gives none.
std::unique_ptr<CFileOperator> CreateFileOperator(std::string_view name);

// True when the record is a token: type byte, one row, at most
// kOcrMaxTokenLength bytes.
bool IsToken(const OCRMatrix* m);
std::string TokenText(const OCRMatrix& m);
// Builds a token record from text (longer text is cut to the limit).
OCRMatrixPtr MakeToken(std::string_view text);

// ASCII case-insensitive comparisons.
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

}  // namespace velmora
