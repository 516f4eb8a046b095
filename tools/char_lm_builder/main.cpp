// Builds the recogniser's character language model from a Chinese word
// frequency list (Debian's python3-jieba dictionary: "word frequency tag"
// per line). Deterministic: the same list gives the same file.
//
//   velmora-char-lm-builder --dict FILE --output FILE
//
// The model is the character bigram of text made of the list's words drawn
// independently by their frequencies: inside a word the pairs are counted
// as they stand; across a word boundary the next character is the first
// character of any word. So for characters a and b, with U(a) the count of
// a, B(a, b) the count of the pair inside words, E(a) the count of words
// ending in a, S(b) the count of words starting with b and F the count of
// all words,
//
//   P(b | a) = B(a, b) / U(a) + E(a) / U(a) · S(b) / F.
//
// The file keeps, per character, p(a) = U(a) / ΣU, s(a) = S(a) / F and
// e(a) = E(a) / U(a), and every pair inside words with B(a, b) / U(a); the
// recogniser puts P together from them (recognition/char_language_model).
// Only words made of Han characters count; characters are stored by their
// two-byte GBK code.
//
// File (little-endian): "VCLM" 1u32 version, u32 n, n × {u16 code, f32 p,
// f32 s, f32 e}, u32 m, m × {u16 first index, u16 second index, f32 B/U},
// pairs in increasing (first, second) order.

#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

std::u32string Utf8ToU32(const std::string& s, bool& ok) {
    std::u32string out;
    ok = true;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = s[i];
        char32_t cp = 0;
        int n = 0;
        if (c < 0x80) {
            cp = c;
            n = 1;
        } else if ((c >> 5) == 6) {
            cp = c & 0x1f;
            n = 2;
        } else if ((c >> 4) == 14) {
            cp = c & 0x0f;
            n = 3;
        } else if ((c >> 3) == 30) {
            cp = c & 0x07;
            n = 4;
        } else {
            ok = false;
            return out;
        }
        if (i + n > s.size()) {
            ok = false;
            return out;
        }
        for (int k = 1; k < n; ++k) cp = (cp << 6) | (s[i + k] & 0x3f);
        out += cp;
        i += n;
    }
    return out;
}

// Two-byte GBK code of a character, 0 when it has none.
uint16_t ToGbk(iconv_t cd, char32_t cp) {
    char32_t in = cp;
    char* inPtr = reinterpret_cast<char*>(&in);
    size_t inLeft = sizeof in;
    unsigned char out[8];
    char* outPtr = reinterpret_cast<char*>(out);
    size_t outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) ||
        outPtr - reinterpret_cast<char*>(out) != 2) {
        return 0;
    }
    return static_cast<uint16_t>(out[0] << 8 | out[1]);
}

template <typename T>
void Put(std::ofstream& out, T v) {
    out.write(reinterpret_cast<const char*>(&v), sizeof v);
}

}  // namespace

int main(int argc, char** argv) {
    std::string dictPath, outPath;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i];
        if (k == "--dict")
            dictPath = argv[i + 1];
        else if (k == "--output")
            outPath = argv[i + 1];
    }
    if (dictPath.empty() || outPath.empty()) {
        std::cerr << "usage: velmora-char-lm-builder --dict FILE --output FILE\n";
        return 2;
    }
    std::ifstream in(dictPath);
    if (!in) {
        std::cerr << "velmora-char-lm-builder: cannot read " << dictPath << "\n";
        return 1;
    }
    iconv_t cd = iconv_open("GBK", "UTF-32LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        std::cerr << "velmora-char-lm-builder: iconv cannot convert to GBK\n";
        return 1;
    }
    std::unordered_map<char32_t, uint16_t> gbkOf;
    auto gbk = [&](char32_t cp) {
        auto it = gbkOf.find(cp);
        if (it == gbkOf.end()) it = gbkOf.emplace(cp, ToGbk(cd, cp)).first;
        return it->second;
    };
    // Counts by GBK code.
    std::map<uint16_t, double> unigram, starts, ends;
    std::map<uint32_t, double> pairs;
    double words = 0;
    std::string line;
    size_t used = 0;
    while (std::getline(in, line)) {
        const size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        const double freq = std::atof(line.c_str() + space + 1);
        if (freq <= 0) continue;
        bool ok = false;
        const std::u32string word = Utf8ToU32(line.substr(0, space), ok);
        if (!ok || word.empty()) continue;
        std::vector<uint16_t> codes;
        for (char32_t c : word) {
            const uint16_t g = (c >= 0x4E00 && c <= 0x9FFF) ? gbk(c) : 0;
            if (g == 0) {
                codes.clear();
                break;
            }
            codes.push_back(g);
        }
        if (codes.empty()) continue;
        ++used;
        words += freq;
        starts[codes.front()] += freq;
        ends[codes.back()] += freq;
        for (size_t i = 0; i < codes.size(); ++i) {
            unigram[codes[i]] += freq;
            if (i + 1 < codes.size())
                pairs[static_cast<uint32_t>(codes[i]) << 16 | codes[i + 1]] += freq;
        }
    }
    iconv_close(cd);
    if (unigram.empty() || words <= 0) {
        std::cerr << "velmora-char-lm-builder: no usable words in " << dictPath << "\n";
        return 1;
    }
    double total = 0;
    for (const auto& [c, n] : unigram) total += n;
    std::vector<uint16_t> codes;
    std::unordered_map<uint16_t, uint16_t> indexOf;
    for (const auto& [c, n] : unigram) {
        indexOf[c] = static_cast<uint16_t>(codes.size());
        codes.push_back(c);
    }
    if (codes.size() > 65535) {
        std::cerr << "velmora-char-lm-builder: too many characters\n";
        return 1;
    }
    const std::string tmp = outPath + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write("VCLM", 4);
        Put<uint32_t>(out, 1);
        Put<uint32_t>(out, static_cast<uint32_t>(codes.size()));
        for (uint16_t c : codes) {
            const double u = unigram[c];
            Put<uint16_t>(out, c);
            Put<float>(out, static_cast<float>(u / total));
            Put<float>(out, static_cast<float>(starts.count(c) ? starts[c] / words : 0.0));
            Put<float>(out, static_cast<float>(ends.count(c) ? ends[c] / u : 0.0));
        }
        Put<uint32_t>(out, static_cast<uint32_t>(pairs.size()));
        for (const auto& [key, n] : pairs) {
            const uint16_t a = static_cast<uint16_t>(key >> 16),
                           b = static_cast<uint16_t>(key & 0xFFFF);
            Put<uint16_t>(out, indexOf[a]);
            Put<uint16_t>(out, indexOf[b]);
            Put<float>(out, static_cast<float>(n / unigram[a]));
        }
        out.close();
        if (!out) {
            std::cerr << "velmora-char-lm-builder: cannot write " << tmp << "\n";
            return 1;
        }
    }
    std::rename(tmp.c_str(), outPath.c_str());
    std::cout << "character language model: " << used << " words, " << codes.size()
              << " characters, " << pairs.size() << " pairs inside words\n";
    return 0;
}
