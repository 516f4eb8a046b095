#include "recognition/char_language_model.h"
#include "base/data_locator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <system_error>
#include <tuple>

namespace velmora {

namespace {

// Share of word boundaries that carry a punctuation mark: Chinese prose has
// a mark about every eight characters, words are one and a half to two
// characters long.
constexpr double kMarkAtBoundary = 0.2;
// How the marks share those boundaries.
struct MarkShare {
    const char* gbk;
    double share;
};
const MarkShare kMarks[] = {
    {"\xA3\xAC", 0.45} /* ， */, {"\xA1\xA3", 0.27} /* 。 */, {"\xA1\xA2", 0.07} /* 、 */,
    {"\xA3\xBA", 0.03} /* ： */, {"\xA3\xBB", 0.02} /* ； */, {"\xA3\xBF", 0.02} /* ？ */,
    {"\xA3\xA1", 0.02} /* ！ */, {"\xA1\xB0", 0.025} /* “ */, {"\xA1\xB1", 0.025} /* ” */,
    {"\xA3\xA8", 0.01} /* （ */, {"\xA3\xA9", 0.01} /* ） */, {"\xA1\xB6", 0.01} /* 《 */,
    {"\xA1\xB7", 0.01} /* 》 */, {"\xA1\xAE", 0.003} /* ‘ */, {"\xA1\xAF", 0.003} /* ’ */,
    {"\xA1\xAA", 0.005} /* — */, {"\xA1\xAD", 0.005} /* … */,
};
// Anything else (digits, letters, rare symbols, characters outside the
// word list).
constexpr double kFloor = 2e-6;
// Mixed into every conditional probability: the word list does not know
// every pair that text holds.
constexpr double kUnigramMix = 0.03;
// An average character's probability, for rejected cuts.
constexpr double kAverageCharacter = 1.0 / 3000;
// Half-width Latin (one-byte labels): a Latin character after another one
// continues a word, a number or an address; one after a Chinese character
// starts a Latin run, and a Chinese mark right after Latin text is rarer
// than after a Chinese word.
constexpr double kLatinAfterLatin = 1.0 / 200;
constexpr double kLatinStart = 1.0 / 20000;
// Right after a Chinese character (not a mark) a Latin letter is far less
// likely still: parts of Chinese characters (the stroke of 一, the pieces
// of 个) read as Latin letters nearly as well as the whole does as itself.
constexpr double kLatinAfterHan = 1e-8;
constexpr double kMarkAfterLatin = 1.0 / 3000;

bool IsHalfWidthLabel(const std::string& label) { return label.size() == 1 && label != " "; }

double MarkShareOf(const std::string& label) {
    for (const MarkShare& m : kMarks) {
        if (label == m.gbk) return m.share;
    }
    return -1;
}

template <typename T>
bool Get(std::istream& in, T& v) {
    return static_cast<bool>(in.read(reinterpret_cast<char*>(&v), sizeof v));
}

}  // namespace

uint16_t CharLanguageModel::Code(const std::string& label) {
    if (label.size() != 2) return 0;
    return static_cast<uint16_t>(static_cast<unsigned char>(label[0]) << 8 |
                                 static_cast<unsigned char>(label[1]));
}

int CharLanguageModel::IndexOf(const std::string& label) const {
    if (m_indexOfCode.empty()) return -1;
    const uint16_t code = Code(label);
    return code == 0 ? -1 : m_indexOfCode[code];
}

double CharLanguageModel::Inside(int a, int b) const {
    const auto first = m_second.begin() + m_pairStart[a];
    const auto last = m_second.begin() + m_pairStart[a + 1];
    const auto it = std::lower_bound(first, last, static_cast<uint16_t>(b));
    return it != last && *it == b ? m_inside[it - m_second.begin()] : 0.0;
}

bool CharLanguageModel::Load(const std::filesystem::path& path) {
    *this = CharLanguageModel();
    std::ifstream in(path, std::ios::binary);
    char magic[4];
    uint32_t version = 0, n = 0, m = 0;
    if (!in.read(magic, 4) || std::memcmp(magic, "VCLM", 4) != 0 || !Get(in, version) ||
        version != 1 || !Get(in, n) || n == 0 || n > 65535) {
        return false;
    }
    std::vector<uint16_t> codes(n);
    std::vector<float> p(n), s(n), e(n);
    for (uint32_t i = 0; i < n; ++i) {
        if (!Get(in, codes[i]) || !Get(in, p[i]) || !Get(in, s[i]) || !Get(in, e[i])) return false;
    }
    if (!Get(in, m) || m > 50'000'000) return false;
    struct Raw {
        uint16_t a, b;
        float inside;
    };
    std::vector<Raw> raw(m);
    for (uint32_t i = 0; i < m; ++i) {
        if (!Get(in, raw[i].a) || !Get(in, raw[i].b) || !Get(in, raw[i].inside) || raw[i].a >= n ||
            raw[i].b >= n ||
            (i > 0 &&
             (raw[i].a < raw[i - 1].a || (raw[i].a == raw[i - 1].a && raw[i].b <= raw[i - 1].b)))) {
            return false;
        }
    }
    m_codes = std::move(codes);
    m_p = std::move(p);
    m_s = std::move(s);
    m_e = std::move(e);
    m_indexOfCode.assign(65536, -1);
    for (uint32_t i = 0; i < n; ++i) m_indexOfCode[m_codes[i]] = static_cast<int32_t>(i);
    m_pairStart.assign(n + 1, 0);
    m_second.resize(m);
    m_inside.resize(m);
    for (uint32_t i = 0; i < m; ++i) {
        ++m_pairStart[raw[i].a + 1];
        m_second[i] = raw[i].b;
        m_inside[i] = raw[i].inside;
    }
    for (uint32_t i = 0; i < n; ++i) m_pairStart[i + 1] += m_pairStart[i];
    return true;
}

void CharLanguageModel::Set(const std::vector<Entry>& entries, const std::vector<Pair>& pairs) {
    *this = CharLanguageModel();
    m_indexOfCode.assign(65536, -1);
    for (const Entry& entry : entries) {
        m_indexOfCode[Code(entry.label)] = static_cast<int32_t>(m_codes.size());
        m_codes.push_back(Code(entry.label));
        m_p.push_back(entry.p);
        m_s.push_back(entry.s);
        m_e.push_back(entry.e);
    }
    std::vector<std::tuple<int, int, float>> sorted;
    for (const Pair& pair : pairs) {
        sorted.emplace_back(IndexOf(pair.first), IndexOf(pair.second), pair.inside);
    }
    std::sort(sorted.begin(), sorted.end());
    m_pairStart.assign(m_codes.size() + 1, 0);
    for (const auto& [a, b, inside] : sorted) {
        ++m_pairStart[a + 1];
        m_second.push_back(static_cast<uint16_t>(b));
        m_inside.push_back(inside);
    }
    for (size_t i = 0; i < m_codes.size(); ++i) m_pairStart[i + 1] += m_pairStart[i];
}

double CharLanguageModel::Share(const std::string& label) const {
    const int i = IndexOf(label);
    return i >= 0 ? m_p[i] : 0.0;
}

double CharLanguageModel::LogProb(const std::string& previous, const std::string& next) const {
    if (next == " ") {
        return std::log(kAverageCharacter);
    }
    if (IsHalfWidthLabel(next)) {
        if (IsHalfWidthLabel(previous)) {
            return std::log(kLatinAfterLatin);
        }
        const bool afterHan = previous.size() == 2 && MarkShareOf(previous) < 0 &&
                              static_cast<unsigned char>(previous[0]) >= 0xB0;
        return std::log(afterHan ? kLatinAfterHan : kLatinStart);
    }
    if (IsHalfWidthLabel(previous) && MarkShareOf(next) > 0) {
        return std::log(kMarkAfterLatin);
    }
    const int b = IndexOf(next);
    const double markShare = MarkShareOf(next);
    const int a = IndexOf(previous);
    // How likely a word ends right after `previous`, and what is inside a
    // word: after the start of a line, a mark, a rejected cut or an unknown
    // character a word always starts.
    double boundary = 1.0;
    if (a >= 0) {
        boundary = m_e[a];
    }
    double p;
    if (markShare > 0) {
        const bool afterMark = MarkShareOf(previous) > 0 || previous.empty();
        p = afterMark ? kFloor : boundary * kMarkAtBoundary * markShare;
    } else if (b < 0) {
        p = kFloor;
    } else {
        const double inside = a >= 0 ? Inside(a, b) : 0.0;
        const bool context = a >= 0 && previous != " ";
        const double conditional =
            context ? inside + boundary * (1 - kMarkAtBoundary) * m_s[b] : m_s[b];
        p = (1 - kUnigramMix) * conditional + kUnigramMix * m_p[b];
    }
    return std::log(std::max(p, kFloor));
}

std::filesystem::path LocateCharLanguageModel() { return LocateDataFile(kCharLanguageModelName); }

}  // namespace velmora
