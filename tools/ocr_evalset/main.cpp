// Builds the OCR evaluation set: printed Chinese A4 pages set from a text
// corpus in several faces and sizes, photographed by a simulated document
// camera in its real frame (2592 x 1944): the page turned and in perspective
// on a desk with other things lying on it, uneven light, blur, noise, JPEG.
// Some pages carry a printed photo and a ruled border around the text. The
// ground truth text and the page cut back out of the photo along its known
// corners come with each frame. Deterministic.
//
//   velmora-ocr-evalset (--corpus FILE | --mixed 1) --out DIR [--pages-per-style N]
//                       [--sizes 14,17,20,24] [--faces song,hei,...]
//
// --mixed 1 sets form lines instead of prose: Chinese field names with
// invoice and ID numbers, dates, amounts, e-mail addresses and English
// phrases made up here; the Latin text is set in a Western face beside the
// Chinese one (Liberation Serif with Song, Liberation Sans with Hei, Nimbus
// Roman with Hanazono Mincho) or in the Chinese face's own Latin glyphs
// (the Kai faces). Their names start with "mixed_".
//
// Size = the height of a Chinese character in pixels in the camera frame
// (the face's em is set at size / 0.9, a Han glyph filling about nine tenths
// of it); the page is set at 10.5 to 13 pt, so the size also sets how large
// the A4 page is in the frame (about 1250 to 1750 pixels high).
//
// For each page NAME: NAME.jpg (camera frame), NAME.page.png (the page cut
// out of the frame), NAME.txt (UTF-8 truth, one line per printed line), and
// NAME.boxes.tsv (each printed character and its ink box on the cut page:
// character, x, y, width, height), and
// one line "NAME<TAB>face<TAB>size<TAB>seen|unseen" in DIR/index.tsv
// ("unseen": a face the template trainer never renders).

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "../template_trainer/glyph_renderer.h"

namespace {

using velmora::trainer::FaceSource;
using velmora::trainer::GlyphRenderer;

std::u32string Utf8ToU32(const std::string& s) {
    std::u32string out;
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
            ++i;
            continue;
        }
        if (i + n > s.size()) break;
        for (int k = 1; k < n; ++k) cp = (cp << 6) | (s[i + k] & 0x3f);
        out += cp;
        i += n;
    }
    return out;
}

std::string U32ToUtf8(const std::u32string& s) {
    std::string out;
    for (char32_t cp : s) {
        if (cp < 0x80)
            out += static_cast<char>(cp);
        else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3f));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (cp & 0x3f));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (cp & 0x3f));
        }
    }
    return out;
}

bool IsCjk(char32_t c) { return c >= 0x4E00 && c <= 0x9FFF; }
bool IsChinesePunct(char32_t c) {
    return std::u32string_view(U"，。、；：？！“”‘’（）《》").find(c) != std::u32string_view::npos;
}

// Paragraphs of printed Chinese prose: fortunes whose lines hold only Han
// characters and Chinese punctuation (no Latin text, no colour codes).
std::vector<std::u32string> LoadParagraphs(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::u32string> paragraphs;
    std::string line;
    std::u32string current;
    auto flush = [&]() {
        if (current.size() >= 12) paragraphs.push_back(current);
        current.clear();
    };
    while (std::getline(in, line)) {
        const std::u32string u = Utf8ToU32(line);
        if (u.empty() || u == U"%") {
            flush();
            continue;
        }
        bool ok = true;
        int han = 0;
        for (char32_t c : u) {
            if (IsCjk(c))
                ++han;
            else if (!IsChinesePunct(c)) {
                ok = false;
                break;
            }
        }
        if (!ok || han == 0) {
            flush();
            continue;
        }
        current += u;
    }
    flush();
    return paragraphs;
}

// Form lines as a counter sees them: Chinese field names with the Latin
// letters, digits and symbols that matter most (invoice and ID numbers,
// dates, amounts, e-mail addresses, English phrases). Our own text, made up
// from the seed; every "paragraph" is one printed line.
std::vector<std::u32string> FormLines(uint32_t seed, size_t count) {
    std::mt19937 rng(seed);
    auto pick = [&rng](const std::vector<std::string>& v) { return v[rng() % v.size()]; };
    auto digits = [&rng](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += static_cast<char>('0' + rng() % 10);
        return s;
    };
    auto upper = [&rng](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += static_cast<char>('A' + rng() % 26);
        return s;
    };
    auto amount = [&]() {
        const long cents = static_cast<long>(rng() % 100000000);
        std::string whole = std::to_string(cents / 100), grouped;
        for (size_t i = 0; i < whole.size(); ++i) {
            if (i > 0 && (whole.size() - i) % 3 == 0) grouped += ',';
            grouped += whole[i];
        }
        const std::string c = std::to_string(100 + cents % 100).substr(1);
        return grouped + "." + c;
    };
    auto date = [&](bool chinese) {
        const int y = 2020 + static_cast<int>(rng() % 8), m = 1 + static_cast<int>(rng() % 12),
                  d = 1 + static_cast<int>(rng() % 28);
        char buf[32];
        if (chinese)
            std::snprintf(buf, sizeof buf, "%d年%d月%d日", y, m, d);
        else
            std::snprintf(buf, sizeof buf, "%d-%02d-%02d", y, m, d);
        return std::string(buf);
    };
    const std::vector<std::string> names = {"li.na",    "wang.fang", "zhang_wei", "chen.jie",
                                            "liu.yang", "huang.min", "zhao.lei",  "sun.li"};
    const std::vector<std::string> domains = {"example.cn", "mail.example.com", "corp.example.org",
                                              "example.net"};
    const std::vector<std::string> phrases = {
        "The quick brown fox jumps over the lazy dog.",
        "Please sign and return one copy.",
        "Payment due within 30 days of receipt.",
        "Goods received in good order and condition.",
        "Invoice No. and date must appear on all payments.",
        "Made in China, packed by Velmora Trading Co., Ltd.",
        "Total weight: 12.5 kg (net), 14 kg (gross).",
        "Tel: +86 10 8888 6666, Fax: +86 10 8888 6667",
        "Ref: PO#4471/B, item 3 of 7",
        "Quality check passed; see attached report (p. 2).",
    };
    const std::vector<std::string> products = {"A4 复印纸",   "USB 文档相机", "LED 台灯",
                                               "HDMI 连接线", "PDF 扫描服务", "SD 存储卡 64GB"};
    std::vector<std::u32string> out;
    for (size_t i = 0; i < count; ++i) {
        std::string line;
        switch (rng() % 14) {
            case 0:
                line = "发票号码：INV-" + digits(4) + "-" + digits(5);
                break;
            case 1: {
                std::string id = digits(17);
                id += rng() % 4 == 0 ? "X" : digits(1);
                line = "身份证号：" + id;
                break;
            }
            case 2:
                line = "开票日期：" + date(rng() % 2 == 0);
                break;
            case 3:
                line = "金额：" + amount() + " 元（RMB）";
                break;
            case 4:
                line = "Email: " + pick(names) + "@" + pick(domains);
                break;
            case 5:
                line = "Delivery note VM-" + digits(4) + "-" + digits(4);
                break;
            case 6:
                line = "备注：" + pick(phrases);
                break;
            case 7:
                line = "联系电话：" + digits(3) + "-" + digits(4) + "-" + digits(4);
                break;
            case 8:
                line = "订单编号：" + upper(2) + digits(8) + "，数量：" + digits(2) + " 件";
                break;
            case 9:
                line = "商品名称：" + pick(products) + "，单价 " + amount() + " 元";
                break;
            case 10:
                line = "合同编号 HT" + digits(4) + "/" + upper(3) + "-" + digits(3) + "，签订于 " +
                       date(false);
                break;
            case 11:
                line = "税率：" + std::to_string(rng() % 17) + "%，税额：" + amount();
                break;
            case 12:
                line = "邮箱 " + pick(names) + "@" + pick(domains) + "，邮编 " + digits(6);
                break;
            default:
                line = pick(phrases);
                break;
        }
        out.push_back(Utf8ToU32(line));
    }
    return out;
}

double Uniform(std::mt19937& rng, double lo, double hi) {
    return lo + (hi - lo) * (static_cast<double>(rng()) / 4294967296.0);
}

// Smooth random texture (a printed or lying photo): low-passed noise at a
// few scales, 3 channels.
cv::Mat PhotoTexture(cv::Size size, std::mt19937& rng) {
    cv::Mat acc = cv::Mat::zeros(size, CV_32FC3);
    cv::RNG cvRng(rng());
    for (int scale : {4, 16, 64}) {
        cv::Mat small(std::max(2, size.height / scale), std::max(2, size.width / scale), CV_32FC3);
        cvRng.fill(small, cv::RNG::UNIFORM, 0, 255);
        cv::Mat big;
        cv::resize(small, big, size, 0, 0, cv::INTER_CUBIC);
        acc += big * (scale == 64 ? 0.5 : 0.25);
    }
    cv::Mat out;
    acc.convertTo(out, CV_8UC3);
    return out;
}

// Where one printed character's ink lies on the page.
struct Glyph {
    char32_t cp;
    cv::Rect box;
};

struct Page {
    cv::Mat image;  // white paper, black print
    std::vector<std::u32string> lines;
    std::vector<Glyph> glyphs;  // in reading order
};

constexpr size_t kNoFace = static_cast<size_t>(-1);

// Draws `coverage` at (x, y) in dark ink on the page.
void Ink(cv::Mat& pageImage, const cv::Mat& coverage, int x, int y) {
    const cv::Rect r(x, y, coverage.cols, coverage.rows);
    const cv::Rect clipped = r & cv::Rect(0, 0, pageImage.cols, pageImage.rows);
    if (clipped.empty()) return;
    cv::Mat dst = pageImage(clipped);
    const cv::Mat cov = coverage(clipped - r.tl());
    for (int yy = 0; yy < dst.rows; ++yy) {
        uint8_t* d = dst.ptr<uint8_t>(yy);
        const uint8_t* c = cov.ptr<uint8_t>(yy);
        for (int xx = 0; xx < dst.cols; ++xx)
            d[xx] = static_cast<uint8_t>(d[xx] - (d[xx] - 25) * c[xx] / 255);
    }
}

// An A4 page `pageHeight` pixels high with body text of `size` pixels,
// optionally a printed photo across the text block and a ruled border.
// Printable ASCII is set in `latinFace` when one is given (a Western face
// beside the Chinese one, as office documents do), else in `face`.
Page SetPage(GlyphRenderer& renderer, size_t face, size_t latinFace, int size, int pageHeight,
             const std::vector<std::u32string>& paragraphs, size_t& next, std::mt19937& rng) {
    const int height = pageHeight, width = pageHeight * 210 / 297;
    const int margin = static_cast<int>(height * 25.0 / 297);  // 25 mm
    Page page;
    page.image = cv::Mat(height, width, CV_8UC1, cv::Scalar(250));
    const bool photo = Uniform(rng, 0, 1) < 0.5;
    const bool border = Uniform(rng, 0, 1) < 0.5;
    if (border) {
        const int t = std::max(2, size / 8);
        cv::rectangle(page.image,
                      cv::Rect(margin - size, margin - size, width - 2 * margin + 2 * size,
                               height - 2 * margin + 2 * size),
                      cv::Scalar(30), t);
    }
    const int lineHeight = static_cast<int>(size * Uniform(rng, 1.5, 1.8));
    int photoTop = -1, photoBottom = -1;
    if (photo) {
        photoTop = margin + static_cast<int>(Uniform(rng, 0.2, 0.5) * (height - 2 * margin));
        photoBottom = photoTop + static_cast<int>(Uniform(rng, 0.12, 0.22) * height);
        const int photoWidth = static_cast<int>((width - 2 * margin) * Uniform(rng, 0.5, 1.0));
        const cv::Rect r(
            margin + static_cast<int>(Uniform(rng, 0, 1) * (width - 2 * margin - photoWidth)),
            photoTop, photoWidth, photoBottom - photoTop);
        cv::Mat texture;
        cv::cvtColor(PhotoTexture(r.size(), rng), texture, cv::COLOR_BGR2GRAY);
        texture.copyTo(page.image(r));
    }
    int baseline = margin + size;
    while (baseline + lineHeight / 2 < height - margin && !paragraphs.empty()) {
        const std::u32string& text = paragraphs[next % paragraphs.size()];
        ++next;
        std::u32string line;
        int x = margin + 2 * size;  // first-line indent
        auto skipPhoto = [&]() {
            if (photo && baseline + size / 2 >= photoTop &&
                baseline - size * 3 / 2 <= photoBottom) {
                baseline = photoBottom + size + size / 2;
            }
        };
        skipPhoto();
        for (size_t i = 0; i <= text.size(); ++i) {
            const bool end = i == text.size();
            GlyphRenderer::Placed g;
            if (!end) {
                const bool ascii = text[i] >= 0x20 && text[i] < 0x7F;
                g = renderer.RenderPlaced(ascii && latinFace != kNoFace ? latinFace : face, text[i],
                                          size);
            }
            if (end || x + g.advance > width - margin) {
                if (!line.empty()) page.lines.push_back(line);
                line.clear();
                x = margin;
                baseline += lineHeight;
                skipPhoto();
                if (end || baseline + lineHeight / 2 >= height - margin) break;
            }
            if (!g.coverage.empty() && text[i] != U' ') {
                Ink(page.image, g.coverage, x + g.left, baseline - g.top);
                page.glyphs.push_back({text[i], cv::Rect(x + g.left, baseline - g.top,
                                                         g.coverage.cols, g.coverage.rows)});
            }
            line += text[i];
            x += g.advance;
        }
    }
    return page;
}

// The page on a desk as a document camera sees it; `corners` gets where the
// page's corners landed in the frame. The page image is drawn at `oversample`
// times the frame's scale and comes into the frame smoothed, as through a
// lens.
cv::Mat Photograph(const cv::Mat& page, double oversample, std::mt19937& rng,
                   std::vector<cv::Point2f>& corners, cv::Mat& pageToFrame) {
    const cv::Size frameSize(2592, 1944);
    cv::Mat desk(frameSize, CV_8UC3);
    const cv::Vec3b wood(50 + rng() % 30, 80 + rng() % 30, 110 + rng() % 30);
    const double grainFreq = Uniform(rng, 0.03, 0.07);
    for (int y = 0; y < desk.rows; ++y)
        for (int x = 0; x < desk.cols; ++x) {
            const double grain = 14 * std::sin(y * grainFreq + std::sin(x * 0.01) * 3) +
                                 6 * std::sin(x * 0.31 + y * 0.07);
            for (int c = 0; c < 3; ++c)
                desk.at<cv::Vec3b>(y, x)[c] = cv::saturate_cast<uint8_t>(wood[c] + grain);
        }
    const double scale = 1.0 / oversample;
    const double angle = Uniform(rng, -6, 6) * M_PI / 180;
    const double pageW = page.cols * scale, pageH = page.rows * scale;
    const cv::Point2f centre(
        static_cast<float>(frameSize.width / 2 +
                           Uniform(rng, -0.3, 0.3) * (frameSize.width - pageW - 200) / 2),
        static_cast<float>(frameSize.height / 2 +
                           Uniform(rng, -0.3, 0.3) * std::max(0.0, frameSize.height - pageH - 120) /
                               2));
    // Things lying on the desk beside the page: a photo and a dark card.
    for (int k = 0; k < 2; ++k) {
        const int w = static_cast<int>(Uniform(rng, 300, 700)),
                  h = static_cast<int>(Uniform(rng, 250, 600));
        const bool left = (rng() & 1) != 0;
        const int x =
            left ? static_cast<int>(Uniform(rng, -w / 2, std::max(1.0, centre.x - pageW / 2 - w)))
                 : static_cast<int>(Uniform(rng, centre.x + pageW / 2, frameSize.width - w / 2));
        const int y = static_cast<int>(Uniform(rng, -h / 3, frameSize.height - h / 2));
        const cv::Rect r = cv::Rect(x, y, w, h) & cv::Rect(0, 0, frameSize.width, frameSize.height);
        if (r.area() < 1000) continue;
        if (k == 0) {
            PhotoTexture(r.size(), rng).copyTo(desk(r));
            cv::rectangle(desk, r, cv::Scalar(235, 235, 235), 12);  // white photo border
        } else {
            desk(r).setTo(cv::Scalar(20 + rng() % 40, 20 + rng() % 40, 20 + rng() % 40));
        }
    }
    const cv::Point2f src[4] = {{0, 0},
                                {static_cast<float>(page.cols), 0},
                                {static_cast<float>(page.cols), static_cast<float>(page.rows)},
                                {0, static_cast<float>(page.rows)}};
    cv::Point2f dst[4];
    corners.clear();
    for (int i = 0; i < 4; ++i) {
        const double x = (src[i].x - page.cols / 2.0) * scale,
                     y = (src[i].y - page.rows / 2.0) * scale;
        // Perspective: the far edge (top) a little narrower.
        const double keystone = 1.0 - 0.04 * (src[i].y == 0 ? 1 : 0) * Uniform(rng, 0.5, 1.0);
        const double xr = x * keystone * std::cos(angle) - y * std::sin(angle);
        const double yr = x * keystone * std::sin(angle) + y * std::cos(angle);
        dst[i] = cv::Point2f(static_cast<float>(centre.x + xr + Uniform(rng, -6, 6)),
                             static_cast<float>(centre.y + yr + Uniform(rng, -6, 6)));
        corners.push_back(dst[i]);
    }
    const cv::Mat h = cv::getPerspectiveTransform(src, dst);
    pageToFrame = h;
    cv::Mat colourPage, smoothed;
    // Area-like smoothing before the perspective resampling.
    cv::GaussianBlur(page, smoothed, cv::Size(), 0.45 * oversample);
    cv::cvtColor(smoothed, colourPage, cv::COLOR_GRAY2BGR);
    cv::Mat frame = desk.clone();
    cv::warpPerspective(colourPage, frame, h, frameSize, cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
    // Uneven light: a tilted plane of brightness and a vignette.
    cv::Mat light(frameSize, CV_32F);
    const double gx = Uniform(rng, -0.25, 0.25) / frameSize.width,
                 gy = Uniform(rng, -0.25, 0.25) / frameSize.height;
    for (int y = 0; y < light.rows; ++y)
        for (int x = 0; x < light.cols; ++x) {
            const double dx = (x - frameSize.width / 2.0) / frameSize.width,
                         dy = (y - frameSize.height / 2.0) / frameSize.height;
            light.at<float>(y, x) =
                static_cast<float>(0.92 + gx * (x - frameSize.width / 2.0) +
                                   gy * (y - frameSize.height / 2.0) - 0.35 * (dx * dx + dy * dy));
        }
    cv::Mat f32;
    frame.convertTo(f32, CV_32FC3);
    std::vector<cv::Mat> ch;
    cv::split(f32, ch);
    for (cv::Mat& c : ch) c = c.mul(light);
    cv::merge(ch, f32);
    cv::GaussianBlur(f32, f32, cv::Size(), Uniform(rng, 0.5, 0.9));
    cv::Mat noise(f32.size(), CV_32FC3);
    cv::RNG cvRng(rng());
    cvRng.fill(noise, cv::RNG::NORMAL, 0, 4);
    f32 += noise;
    f32.convertTo(frame, CV_8UC3);
    std::vector<uchar> jpeg;
    cv::imencode(".jpg", frame, jpeg, {cv::IMWRITE_JPEG_QUALITY, 85});
    return cv::imdecode(jpeg, cv::IMREAD_COLOR);
}

struct Style {
    const char* pattern;  // fontconfig pattern
    const char* family;   // the family it must resolve to
    const char* name;     // short name in the file names
    bool seen;            // among the template trainer's faces
    // Mixed form pages set their Latin text in this Western face (null: in
    // the Chinese face's own Latin glyphs).
    const char* latinPattern;
    const char* latinFamily;
};

// Song (Ming), Hei and Kai faces. The trainer's own list is in
// tools/template_trainer/glyph_renderer.cpp; "unseen" faces must never be
// added to it.
const Style kStyles[] = {
    {"Noto Serif CJK SC:style=Regular", "Noto Serif CJK SC", "song", true, "Liberation Serif",
     "Liberation Serif"},
    {"Noto Sans CJK SC:style=Regular", "Noto Sans CJK SC", "hei", true, "Liberation Sans",
     "Liberation Sans"},
    {"AR PL UKai CN", "AR PL UKai CN", "kai", true, nullptr, nullptr},
    // Hanazono Mincho: an independent Ming design from GlyphWiki's glyphs
    // (Japanese forms where those differ). Not BabelStone Han, which is
    // built from Arphic's Mingti and Sungti, the family of the face kept for
    // the independent check.
    // Its Latin: URW's Nimbus Roman, which the Latin training never sees.
    {"HanaMinA", "HanaMinA", "song2", false, "Nimbus Roman", "Nimbus Roman"},
    {"LXGW WenKai:style=Regular", "LXGW WenKai", "kai2", false, nullptr, nullptr},
};

std::vector<int> ParseList(const std::string& s) {
    std::vector<int> out;
    std::stringstream in(s);
    std::string item;
    while (std::getline(in, item, ',')) out.push_back(std::atoi(item.c_str()));
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    std::string corpus, out, faceFilter;
    bool mixed = false;
    int perStyle = 2;
    std::vector<int> sizes = {14, 17, 20, 24};
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i], v = argv[i + 1];
        if (k == "--corpus")
            corpus = v;
        else if (k == "--out")
            out = v;
        else if (k == "--pages-per-style")
            perStyle = std::max(1, std::atoi(v.c_str()));
        else if (k == "--sizes")
            sizes = ParseList(v);
        else if (k == "--faces")
            faceFilter = "," + v + ",";
        else if (k == "--mixed")
            mixed = v == "1";
    }
    if ((corpus.empty() && !mixed) || out.empty()) {
        std::cerr << "usage: velmora-ocr-evalset (--corpus FILE | --mixed 1) --out DIR "
                     "[--pages-per-style N] [--sizes 14,17,20,24] "
                     "[--faces song,hei,kai,song2,kai2]\n";
        return 2;
    }
    const std::vector<std::u32string> paragraphs =
        mixed ? FormLines(20260423, 4000) : LoadParagraphs(corpus);
    if (paragraphs.empty()) {
        std::cerr << "velmora-ocr-evalset: no usable paragraphs in " << corpus << "\n";
        return 1;
    }
    std::vector<FaceSource> faces;
    std::vector<const Style*> styles;
    // Per style, its faces' indices into `faces` (kNoFace: no Western face).
    std::vector<size_t> chineseFaces, latinFaces;
    for (const Style& s : kStyles) {
        if (!faceFilter.empty() &&
            faceFilter.find("," + std::string(s.name) + ",") == std::string::npos)
            continue;
        const std::vector<FaceSource> found = velmora::trainer::FindFaces({{s.pattern, s.family}});
        if (found.empty()) {
            std::cerr << "velmora-ocr-evalset: face " << s.pattern << " is missing, left out\n";
            continue;
        }
        size_t latin = kNoFace;
        if (mixed && s.latinPattern) {
            const std::vector<FaceSource> western =
                velmora::trainer::FindFaces({{s.latinPattern, s.latinFamily}});
            if (western.empty()) {
                std::cerr << "velmora-ocr-evalset: face " << s.latinPattern << " is missing, "
                          << s.name << " left out\n";
                continue;
            }
            faces.push_back(western.front());
            latin = faces.size() - 1;
        }
        faces.push_back(found.front());
        chineseFaces.push_back(faces.size() - 1);
        styles.push_back(&s);
        latinFaces.push_back(latin);
    }

    GlyphRenderer renderer(faces);
    if (!renderer.Ok()) {
        std::cerr << "velmora-ocr-evalset: no faces\n";
        return 1;
    }
    std::filesystem::create_directories(out);
    std::ofstream index(std::filesystem::path(out) / "index.tsv");
    const double oversample = 2.0;
    for (size_t f = 0; f < styles.size(); ++f) {
        // Every face starts at its own place in the corpus, the same
        // whichever other faces are made.
        size_t next = 97 * static_cast<size_t>(styles[f] - kStyles);
        for (int size : sizes) {
            // 10.5 pt for small print, up to 13 pt: the page's height in the
            // frame follows from the size.
            const double em = size / 0.9;
            const double points = size <= 17 ? 10.5 : (size <= 20 ? 11.5 : 13);
            const int frameHeight = static_cast<int>(em * 297.0 / (points * 25.4 / 72));
            for (int p = 0; p < perStyle; ++p) {
                std::mt19937 rng(
                    static_cast<uint32_t>(1000 * (styles[f] - kStyles) + 10 * size + p));
                const Page page =
                    SetPage(renderer, chineseFaces[f], latinFaces[f],
                            static_cast<int>(std::lround(em * oversample)),
                            static_cast<int>(frameHeight * oversample), paragraphs, next, rng);
                std::vector<cv::Point2f> corners;
                cv::Mat pageToFrame;
                const cv::Mat frame = Photograph(page.image, oversample, rng, corners, pageToFrame);
                // The page cut back out along its known corners, as a perfect
                // page detector would.
                const float w = static_cast<float>(cv::norm(corners[1] - corners[0]));
                const float h = static_cast<float>(cv::norm(corners[3] - corners[0]));
                const cv::Point2f upright[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
                const cv::Mat frameToCut = cv::getPerspectiveTransform(corners.data(), upright);
                cv::Mat crop;
                cv::warpPerspective(frame, crop, frameToCut,
                                    cv::Size(static_cast<int>(w), static_cast<int>(h)));
                std::ostringstream name;
                name << (mixed ? "mixed_" : "") << styles[f]->name << "_" << size << "_" << p;
                const std::filesystem::path base = std::filesystem::path(out) / name.str();
                cv::imwrite(base.string() + ".jpg", frame, {cv::IMWRITE_JPEG_QUALITY, 92});
                cv::imwrite(base.string() + ".page.png", crop);
                std::ofstream truth(base.string() + ".txt", std::ios::binary);
                for (const auto& line : page.lines) truth << U32ToUtf8(line) << "\n";
                // The ink boxes on the cut page, for telling wrong cuts from
                // wrong readings.
                const cv::Mat pageToCut = frameToCut * pageToFrame;
                std::ofstream boxes(base.string() + ".boxes.tsv", std::ios::binary);
                for (const Glyph& g : page.glyphs) {
                    std::vector<cv::Point2f> in = {cv::Point2f(static_cast<float>(g.box.x),
                                                               static_cast<float>(g.box.y)),
                                                   cv::Point2f(static_cast<float>(g.box.br().x),
                                                               static_cast<float>(g.box.y)),
                                                   cv::Point2f(static_cast<float>(g.box.br().x),
                                                               static_cast<float>(g.box.br().y)),
                                                   cv::Point2f(static_cast<float>(g.box.x),
                                                               static_cast<float>(g.box.br().y))},
                                             onCut;
                    cv::perspectiveTransform(in, onCut, pageToCut);
                    const cv::Rect r = cv::boundingRect(onCut);
                    boxes << U32ToUtf8(std::u32string(1, g.cp)) << "\t" << r.x << "\t" << r.y
                          << "\t" << r.width << "\t" << r.height << "\n";
                }
                index << name.str() << "\t" << styles[f]->name << "\t" << size << "\t"
                      << (styles[f]->seen ? "seen" : "unseen") << "\n";
            }
        }
    }
    return 0;
}
