#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace velmora {

// Character bigram model of Chinese text for the recogniser's lattice,
// built at build time from a word frequency list
// (tools/char_lm_builder explains the model and the file). Labels are the
// classifier's two-byte GBK labels; " " stands for a rejected cut, "" for
// the start of a line.
class CharLanguageModel {
public:
    // False (and an empty model) when the file is missing or malformed.
    bool Load(const std::filesystem::path& path);
    bool Empty() const { return m_codes.empty(); }

    // Natural log of P(next | previous). Punctuation is modelled at word
    // boundaries: a mark follows a character as often as that character
    // ends a word, and a character after a mark (or at the start of a line)
    // is a word's first character. Characters the model does not know get
    // a small floor; a rejected cut (" ") as `next` gets the log
    // probability of an average character, and as `previous` tells nothing
    // (the next character is scored by its share of text alone).
    double LogProb(const std::string& previous, const std::string& next) const;

    // The character's share of running text (Han characters only); 0 when
    // the model does not know it.
    double Share(const std::string& label) const;

    // Builds a model from counts directly (for tests): characters with their
    // share of text p, share of word starts s and share of occurrences that
    // end a word e, and pairs inside words with B(a, b) / U(a).
    struct Entry {
        std::string label;  // two GBK bytes
        float p = 0, s = 0, e = 0;
    };
    struct Pair {
        std::string first, second;
        float inside = 0;
    };
    void Set(const std::vector<Entry>& entries, const std::vector<Pair>& pairs);

private:
    static uint16_t Code(const std::string& label);
    int IndexOf(const std::string& label) const;
    double Inside(int a, int b) const;

    std::vector<uint16_t> m_codes;
    std::vector<float> m_p, m_s, m_e;
    std::vector<int32_t> m_indexOfCode;  // 65536 entries, -1 when unknown
    std::vector<uint32_t> m_pairStart;   // per first index, into m_second/m_inside
    std::vector<uint16_t> m_second;
    std::vector<float> m_inside;
};

// The language model file the recogniser uses, searched like the template
// (recognition/ocr_text.h). Empty when none is found.
std::filesystem::path LocateCharLanguageModel();

inline constexpr const char* kCharLanguageModelName = "OCR_CharBigram.lm";

}  // namespace velmora
