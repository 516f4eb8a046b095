#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace velmora {

// The recogniser's GBK text as UTF-8, with every "\r\n" (and any lone "\r")
// made a single "\n": one line break per line in a Linux text file. Bytes
// that are not valid GBK become U+FFFD. nullopt only when iconv is missing
// the GBK converter.
std::optional<std::string> OcrTextToUtf8(const std::string& gbk);

// The template file the recogniser uses, as the data locator finds it.
// Empty when there is none.
std::filesystem::path LocateOcrTemplate();

// File name of the recognition template.
inline constexpr const char* kOcrTemplateName = "OCR_RLDA_LN_Gra.tpl";

}  // namespace velmora
