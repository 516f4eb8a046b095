/*
 * Unit tests for the matrix helpers, the distance measures and the file reader and writer. A
 * matrix keeps its elements as raw bytes tagged with a type code. The tests check byte sizes, the
 * shape rules of reshape, multiply and paste, and that a distance reads each operand by its own
 * type. The file tests write a matrix and a token, read them back, and feed broken records to
 * check that each read fails with the status its case names.
 */
#include "recognition/ocr_matrix.h"

#include <gtest/gtest.h>

#include "recognition/distance_measurer.h"
#include "recognition/file_operator.h"
#include "support/temp_dir.h"
#include "template_builder.h"

namespace velmora {
namespace {

TEST(OcrMatrix, CreateRefusesNegativeAndOversizedShapes) {
    EXPECT_EQ(CreateMatrix(kOcrDouble, -1, 4), nullptr);
    // 2^16 × 2^16 doubles would take 2^32 × 8 bytes and the float case 2^31 × 4 bytes; both are
    // refused.
    EXPECT_EQ(CreateMatrix(kOcrDouble, 1 << 16, 1 << 16), nullptr);  // 32 GiB
    EXPECT_EQ(CreateMatrix(kOcrFloat, 1 << 15, 1 << 16), nullptr);   // 8 GiB
    OCRMatrixPtr m = CreateMatrix(kOcrFloat, 3, 5);
    ASSERT_NE(m, nullptr);
    // data counts bytes: 15 floats of 4 bytes each make 60.
    EXPECT_EQ(m->data.size(), 60u);
    // Unknown codes make a matrix without storage.
    OCRMatrixPtr none = CreateMatrix(9, 3, 5);
    ASSERT_NE(none, nullptr);
    EXPECT_FALSE(none->HasStorage());
}

TEST(OcrMatrix, ReshapeToDoubleMultiplyAndPaste) {
    OCRMatrixPtr m = CreateMatrix(kOcrInt, 2, 3);
    for (int i = 0; i < 6; ++i) {
        m->As<int32_t>()[i] = i - 2;
    }
    // Six elements cannot be split into 4 rows, so the reshape fails and leaves the shape as it
    // was.
    EXPECT_FALSE(ReshapeMatrix(m.get(), 4));
    EXPECT_EQ(m->rows, 2);
    ASSERT_TRUE(ReshapeMatrix(m.get(), 6));
    // Reshaping to 6 rows leaves 6 / 6 = 1 column.
    EXPECT_EQ(m->cols, 1);
    ASSERT_TRUE(MatrixToDouble(&m));
    EXPECT_EQ(m->type, kOcrDouble);
    EXPECT_DOUBLE_EQ(m->As<double>()[0], -2.0);

    OCRMatrixPtr row = CreateMatrix(kOcrDouble, 1, 6);
    for (int i = 0; i < 6; ++i) {
        row->As<double>()[i] = 1.0;
    }
    OCRMatrixPtr product = MultiplyMatrices(*row, *m);
    ASSERT_NE(product, nullptr);
    // A row of ones times the column −2 to 3 sums that column, giving 3.
    EXPECT_DOUBLE_EQ(product->As<double>()[0], -2 - 1 + 0 + 1 + 2 + 3);
    // The inner sizes 1 and 6 differ, so there is no product.
    EXPECT_EQ(MultiplyMatrices(*m, *m), nullptr);  // 6×1 · 6×1

    OCRMatrixPtr bytes = CreateMatrix(kOcrByte, 1, 6);
    EXPECT_EQ(MultiplyMatrices(*bytes, *m), nullptr);  // not double

    OCRMatrixPtr small = CreateMatrix(kOcrByte, 2, 2);
    std::fill(small->data.begin(), small->data.end(), 7);
    OCRMatrixPtr big = CreateMatrix(kOcrByte, 4, 4);
    std::fill(big->data.begin(), big->data.end(), 9);
    ASSERT_TRUE(PasteMatrixInto(*small, *big, 1, 1));
    // The 9s are gone at indices 0 and 15, so pasting clears the target first; indices 5 and 10
    // are the pasted block's diagonal at offset 1 in rows of 4.
    EXPECT_EQ(big->data[0], 0);
    EXPECT_EQ(big->data[5], 7);
    EXPECT_EQ(big->data[10], 7);
    EXPECT_EQ(big->data[15], 0);
    // At offset 3 a 2 by 2 block would reach index 4, outside the 4 by 4 target, so the paste is
    // refused.
    EXPECT_FALSE(PasteMatrixInto(*small, *big, 3, 3));
}

TEST(OcrDistance, ValuesAndShapeMismatch) {
    OCRMatrixPtr a = CreateMatrix(kOcrDouble, 2, 1);
    OCRMatrixPtr b = CreateMatrix(kOcrDouble, 2, 1);
    a->As<double>()[0] = 1;
    a->As<double>()[1] = 2;
    b->As<double>()[0] = 4;
    b->As<double>()[1] = -2;
    double d = -1;
    ASSERT_EQ(CreateDistanceMeasurer("city")->Measure(*a, *b, d), 0);
    // City block: |1 − 4| + |2 − (−2)| = 3 + 4 = 7.
    EXPECT_DOUBLE_EQ(d, 7);
    ASSERT_EQ(CreateDistanceMeasurer("L2")->Measure(*a, *b, d), 0);
    // L2 gives the squared distance, 9 + 16 = 25, with no square root taken.
    EXPECT_DOUBLE_EQ(d, 25);
    ASSERT_EQ(CreateDistanceMeasurer("COS")->Measure(*a, *b, d), 0);
    // The dot product 1·4 + 2·(−2) is zero, so the cosine distance is 1.
    EXPECT_DOUBLE_EQ(d, 1 - (4 - 4));
    // "city", "City", "L2" and "COS" are accepted, but "L1" gives no measurer.
    EXPECT_EQ(CreateDistanceMeasurer("L1"), nullptr);

    // A byte prototype against a double vector is read element by element
    // with each operand's own type.
    OCRMatrixPtr bytes = CreateMatrix(kOcrByte, 2, 1);
    bytes->data[0] = 4;
    ASSERT_EQ(CreateDistanceMeasurer("City")->Measure(*bytes, *a, d), 0);
    // (4, 0) against (1, 2) gives 3 + 2.
    EXPECT_DOUBLE_EQ(d, 3 + 2);

    OCRMatrixPtr wide = CreateMatrix(kOcrDouble, 1, 2);
    d = 42;
    EXPECT_EQ(CreateDistanceMeasurer("L2")->Measure(*a, *wide, d), 1);
    // A 2 by 1 matrix against a 1 by 2 fails with 1 and leaves the output as it was.
    EXPECT_EQ(d, 42);
}

TEST(OcrFileOperator, WritesAndReadsRecordsAndTokens) {
    test::TempDir dir;
    const std::string path = (dir / "t.bin").string();
    std::unique_ptr<CFileOperator> file = CreateFileOperator("cMM");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(CreateFileOperator("Other"), nullptr);
    ASSERT_EQ(file->Open(path, true), 0);
    // A second Open while the file is open is refused with 1.
    EXPECT_EQ(file->Open(path, true), 1);  // already open
    OCRMatrixPtr m = CreateMatrix(kOcrFloat, 2, 2);
    m->As<float>()[3] = 1.5f;
    EXPECT_EQ(file->WriteMatrix(*m), 0);
    EXPECT_EQ(file->WriteString("-TRS"), 0);
    // A token one character over kOcrMaxTokenLength is refused with 1, and the file size below
    // shows nothing of it was written.
    EXPECT_EQ(file->WriteString(std::string(kOcrMaxTokenLength + 1, 'x')), 1);
    file->Close();

    // Each record has a 12-byte header; the 2 by 2 float matrix adds 16 bytes and the token its 4
    // characters, 44 bytes in all.
    EXPECT_EQ(test::ReadFileBytes(path).size(), 12u + 16 + 12 + 4);
    ASSERT_EQ(file->Open(path, false), 0);
    OCRMatrixPtr back = file->ReadMatrix();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->type, kOcrFloat);
    EXPECT_FLOAT_EQ(back->As<float>()[3], 1.5f);
    OCRMatrixPtr token = file->ReadMatrix();
    ASSERT_TRUE(IsToken(token.get()));
    EXPECT_EQ(TokenText(*token), "-TRS");
    // Reading past the last record returns null and sets EndOfFile, not an error status.
    EXPECT_EQ(file->ReadMatrix(), nullptr);
    EXPECT_EQ(file->LastReadStatus(), MatrixReadStatus::EndOfFile);
}

// Hostile and broken records: every one must come back as "no matrix"
// without reading past the file or allocating what the header claims.
TEST(OcrFileOperator, BoundsEveryRead) {
    struct Case {
        const char* name;
        std::string bytes;
        MatrixReadStatus status;
    };
    // The short header holds 5 of the 12 header bytes; the huge and the overflowing (2^30 × 2^30
    // elements) claims have no data behind them; negative rows count as Corrupt; the cut record
    // holds 31 of the 32 bytes its four elements need.
    const std::vector<Case> cases = {
        {"short header", std::string("\x01\x00\x00\x00\x02", 5), MatrixReadStatus::Truncated},
        {"huge double", test::TemplateBuilder().Header(0x7fffffff, 0x7fffffff, 5).Bytes(),
         MatrixReadStatus::Truncated},
        {"overflowing count", test::TemplateBuilder().Header(0x40000000, 0x40000000, 1).Bytes(),
         MatrixReadStatus::Truncated},
        {"negative rows", test::TemplateBuilder().Header(-5, 3, 1).Bytes() + "abc",
         MatrixReadStatus::Corrupt},
        {"cut elements", test::TemplateBuilder().Header(2, 2, 5).Bytes() + std::string(31, 'a'),
         MatrixReadStatus::Truncated},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / "bad.bin";
        test::WriteFileBytes(path, c.bytes);
        // Each case gets a new reader, so no status carries over from the case before.
        CCmmFileOperatorImp file;
        ASSERT_EQ(file.Open(path.string(), false), 0);
        EXPECT_EQ(file.ReadMatrix(), nullptr);
        EXPECT_EQ(file.LastReadStatus(), c.status);
    }
    // An unknown type code is a header-only record, even with huge sizes.
    const auto path = dir / "odd.bin";
    test::WriteFileBytes(path,
                         test::TemplateBuilder().Header(0x7fffffff, 9, 77).Token("x").Bytes());
    CCmmFileOperatorImp file;
    ASSERT_EQ(file.Open(path.string(), false), 0);
    OCRMatrixPtr odd = file.ReadMatrix();
    ASSERT_NE(odd, nullptr);
    EXPECT_FALSE(odd->HasStorage());
    // Reading goes on right after that 12-byte header, so the token that follows comes back whole.
    EXPECT_TRUE(IsToken(file.ReadMatrix().get()));
}

}  // namespace
}  // namespace velmora
