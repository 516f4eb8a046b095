#include "recognition/ocr_text.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(OcrText, GbkBecomesUtf8WithOneLineBreakPerLine) {
    // "中文" (D6D0 CEC4), the region separator "\r\n", six spaces, "一" (D2BB).
    const std::string gbk = "\xD6\xD0\xCE\xC4\r\n\xD2\xBB      \xD2\xBB\r\n";
    const std::optional<std::string> text = OcrTextToUtf8(gbk);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, "中文\n一      一\n");
    EXPECT_EQ(text->find('\r'), std::string::npos);
    // A lone CR is a line break too; a cut-off or invalid byte is marked.
    EXPECT_EQ(OcrTextToUtf8("a\rb").value(), "a\nb");
    EXPECT_EQ(OcrTextToUtf8("\xD6").value(), "\xEF\xBF\xBD");
    EXPECT_EQ(OcrTextToUtf8("").value(), "");
}

}  // namespace
}  // namespace velmora
