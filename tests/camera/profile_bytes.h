#pragma once

#include <cstdint>
#include <string>

namespace velmora::test {

// Builds data.dat bytes field by field, for tests that need layouts the
// builder would never write.
class CProfileBytes {
public:
    CProfileBytes& Int32(int32_t value) {
        for (int i = 0; i < 4; ++i)
            m_bytes.push_back(static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF));
        return *this;
    }
    CProfileBytes& Text(const std::string& text, int32_t key = 1000) {
        Int32(static_cast<int32_t>(text.size()));
        for (size_t i = 0; i < text.size(); ++i) Int32(key + static_cast<int32_t>(i));
        for (size_t i = 0; i < text.size(); ++i) {
            Int32(key + static_cast<int32_t>(i) + static_cast<unsigned char>(text[i]));
        }
        return *this;
    }
    // A 1 x 1 picture of one colour (row padded to 4 bytes).
    CProfileBytes& Pixel(uint8_t b, uint8_t g, uint8_t r) {
        Int32(1).Int32(1);
        m_bytes +=
            std::string{static_cast<char>(b), static_cast<char>(g), static_cast<char>(r), '\0'};
        return *this;
    }
    CProfileBytes& Raw(const std::string& bytes) {
        m_bytes += bytes;
        return *this;
    }
    const std::string& Bytes() const { return m_bytes; }

private:
    std::string m_bytes;
};

}  // namespace velmora::test
