#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The code page of file names and text files on this system.
inline constexpr const char* kSystemCodePage = "UTF-8";

// Converts `text` from one iconv character set to another; nullopt when the
// text is not valid in `from` or cannot be represented in `to`.
std::optional<std::string> ConvertText(const std::string& text, const char* from, const char* to);

bool IsValidUtf8(std::string_view text);

// Length in bytes of the valid UTF-8 sequence starting at `position`, or 0
// when the bytes there are not valid UTF-8.
size_t Utf8SequenceLength(std::string_view text, size_t position);

// UTF-8 text in the system code page (the identity here, where the system
// code page is UTF-8). Text that does not convert comes back unchanged.
std::string Utf8ToSystemCodePage(const std::string& text);

// GBK, the code page of the recogniser's template labels, to and from UTF-8;
// nullopt when the text does not convert.
std::optional<std::string> GbkToUtf8(const std::string& text);
std::optional<std::string> Utf8ToGbk(const std::string& text);

// The text of QR byte data that carries no character set: UTF-8 when the
// bytes are valid UTF-8, else Shift-JIS when they read as Shift-JIS with at
// least two kana (Japanese codes), else GB18030 (Chinese forms and
// invoices), else Latin-1, which accepts every byte.
std::string DecodeQrBytes(const std::string& bytes);

}  // namespace velmora
