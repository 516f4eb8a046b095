/*
 * Builds template file bytes in memory. Each record is a 12-byte header of three little-endian
 * int32 values (rows, cols, type) followed by its payload. Type 1 marks a text token and type 5
 * marks doubles stored in host byte order. Calls chain, each one appending to m_bytes in call
 * order, and Bytes returns the whole buffer for writing to a file.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace velmora::test {

// Writes template records byte by byte, so tests can describe well-formed
// and deliberately broken files alike.
class TemplateBuilder {
public:
    TemplateBuilder& Header(int32_t rows, int32_t cols, int32_t type) {
        Put(rows);
        Put(cols);
        Put(type);
        return *this;
    }
    TemplateBuilder& Token(const std::string& text) {
        Header(1, static_cast<int32_t>(text.size()), 1);
        m_bytes += text;
        return *this;
    }
    TemplateBuilder& Doubles(int32_t rows, int32_t cols, const std::vector<double>& values) {
        Header(rows, cols, 5);
        for (double v : values) {
            char raw[8];
            // Copies the double's in-memory bytes, so values are in the machine's byte order while
            // the headers are fixed little-endian.
            std::memcpy(raw, &v, 8);
            m_bytes.append(raw, 8);
        }
        return *this;
    }
    TemplateBuilder& Raw(const std::string& bytes) {
        m_bytes += bytes;
        return *this;
    }
    // A k × 4096 projection whose first row averages a 64 × 64 "None"
    // feature and whose other rows are zero.
    TemplateBuilder& AveragingProjection(int32_t k) {
        // Only the first 4096 entries get 1/4096, and the other rows stay zero. With k = 1, the
        // row sums to 1, so its dot product is the mean of the 4096 inputs.
        std::vector<double> values(static_cast<size_t>(k) * 4096, 0.0);
        for (int i = 0; i < 4096; ++i) {
            values[i] = 1.0 / 4096;
        }
        return Doubles(k, 4096, values);
    }
    // One MQDF class record.
    TemplateBuilder& MqdfClass(const std::string& label, const std::vector<double>& mean, int32_t m,
                               const std::vector<double>& eigenvectors,
                               const std::vector<double>& weights, double delta, double c) {
        // The mean's length sets k. The mean is k × 1, the eigenvectors m × k and the weights 1 ×
        // m. The caller must pass matching vector sizes, because Doubles writes whatever it
        // receives.
        const int32_t k = static_cast<int32_t>(mean.size());
        Token("+" + label);
        Doubles(k, 1, mean);
        Doubles(m, k, eigenvectors);
        Doubles(1, m, weights);
        Doubles(1, 1, {delta});
        Doubles(1, 1, {c});
        return *this;
    }
    const std::string& Bytes() const { return m_bytes; }

private:
    void Put(int32_t v) {
        for (int i = 0; i < 4; ++i) {
            // Byte i holds bits 8i to 8i+7, lowest byte first; for example, 258 is written as 02
            // 01 00 00.
            m_bytes += static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xff);
        }
    }
    std::string m_bytes;
};

}  // namespace velmora::test
