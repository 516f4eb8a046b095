/*
 * Maps SystemSettings to and from Sys.ini through one table, kKeys, which gives each key's
 * section, help text, write function and read function. Load reloads the file, reads each key by
 * its rule and then saves straight back, so missing or out-of-range values are written in their
 * normalised form. Save, StoreRunningNumber and the claim functions share IMAGE/INDEX with other
 * programs using the same file. Each takes the settings lock, rereads the file, and compares
 * against storedIndex, the number this record last saw stored, to tell another run's change from
 * its own. SettingKeys exposes the table's names and help texts.
 */
#include "output/system_settings.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "output/naming.h"
#include "output/settings_lock.h"

namespace velmora {

// strtol stops at the first non-digit and gives 0 for text with no leading number, so "12px" is 12
// and "abc" is 0. Values beyond int are clamped, so "9999999999" gives INT_MAX.
int ParseDecimal(const std::string& text) {
    errno = 0;
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

namespace {

std::string Upper(std::string text) {
    // The unsigned char cast keeps toupper defined for bytes above 127, such as those of UTF-8
    // text.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string FormatRect(const IntRect& r) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%d,%d,%d,%d", r.left, r.top, r.right, r.bottom);
    return buffer;
}

// "left,top,right,bottom". Fewer than three commas leaves the missing
// fields at 0: the program only ever writes four numbers.
IntRect ParseRect(const std::string& text) {
    IntRect rect;
    // Each field takes the text up to the next comma, and the fourth takes the rest. So
    // "1,2,3,4,5" gives bottom = ParseDecimal("4,5") = 4, and "1,2" gives left 1, top 2 and zeros
    // after.
    int32_t* fields[] = {&rect.left, &rect.top, &rect.right, &rect.bottom};
    size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t comma = i < 3 ? text.find(',', start) : std::string::npos;
        *fields[i] = ParseDecimal(
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return rect;
}

// IMAGE/INDEX with the read rule of Load.
int ReadIndex(const IniFile& file) {
    const std::string text = file.ReadString("IMAGE", "INDEX");
    // A missing key reads as 0, and so does a negative number.
    const int index = text.empty() ? 0 : ParseDecimal(text);
    return index < 0 ? 0 : index;
}

// Whether the settings file behind `ini` takes part in claims: a real file,
// readable as settings and one this user may write.
bool Claimable(const IniFile& ini) {
    return !ini.IsDetached() && !ini.Path().empty() &&
           ini.GetProblem() == IniFile::Problem::kNone && ini.WriteRefusal().empty();
}

// The file afresh, as read under the settings lock.
IniFile FreshCopy(const IniFile& ini) {
    // Only the copy is reloaded; the caller's IniFile keeps the content it already held.
    IniFile file = ini;
    file.Reload();
    return file;
}

const char* Upper(bool value) { return value ? "TRUE" : "FALSE"; }
const char* Lower(bool value) { return value ? "true" : "false"; }
// Goes through int, so enums and bools are written as their numbers.
std::string Num(auto value) { return std::to_string(static_cast<int>(value)); }

// Read rules: the stored text (empty when the key is missing) gives a value.
int IntOr(const std::string& text, int fallback) {
    // A missing key gives the fallback, but present non-numeric text gives 0. So XDPI=abc reads as
    // 0, while a missing XDPI reads as -1.
    return text.empty() ? fallback : ParseDecimal(text);
}
// Exact and case-sensitive: "true" or "True" read as false for the keys using it.
bool IsTrue(const std::string& text) { return text == "TRUE"; }
// Keys that are on unless the file says otherwise, in either case.
bool NotFalse(const std::string& text) { return Upper(text) != "FALSE"; }

const char* const kLowerTrueFalse = "true | false";
const char* const kSize = "pixels; -1 = not chosen yet (the camera model's default)";
const char* const kMargin = "pixels cut from that edge of the preview";

// One key of Sys.ini: where it lives, what it takes (for help texts), how
// Save writes it and how Load reads it. `chained` keys are written only
// while every chained key before them was.
struct KeyRule {
    const char* section;
    const char* key;
    const char* values;
    bool chained;
    // Plain function pointers, so every lambda in the table must capture nothing.
    std::string (*write)(const SystemSettings&);
    void (*read)(SystemSettings&, const std::string& text);
};

// Every key, in the order Save writes them. A new key is one line here.
const KeyRule kKeys[] = {
    {"FILE", "FOLDPATH", "root output folder, at most 259 characters (empty: ~/Pictures/Velmora)",
     true, [](const SystemSettings& s) { return s.folderPath; },
     [](SystemSettings& s, const std::string& t) {
         // A longer path than a read returns would be cut, and the cut path
         // names another folder: it is never used. An empty one is only
         // worked out here; the folder is made when the run uses it.
         s.folderPath = s.folderPathTooLong ? std::string()
                        : t.empty()         ? DefaultImageFolderPath()
                                            : t;
     }},
    {"IMAGE", "XDPI", "horizontal dots per inch written into image files; -1 = not chosen yet",
     true, [](const SystemSettings& s) { return Num(s.xDpi); },
     [](SystemSettings& s, const std::string& t) { s.xDpi = IntOr(t, -1); }},
    {"IMAGE", "YDPI", "vertical dots per inch; -1 = not chosen yet", true,
     [](const SystemSettings& s) { return Num(s.yDpi); },
     [](SystemSettings& s, const std::string& t) { s.yDpi = IntOr(t, -1); }},
    {"IMAGE", "JPGQuality", "JPEG quality 0..100", true,
     [](const SystemSettings& s) { return Num(s.jpgQuality); },
     [](SystemSettings& s, const std::string& t) { s.jpgQuality = IntOr(t, 70); }},
    {"SOUND", "Play", kLowerTrueFalse, true,
     [](const SystemSettings& s) { return std::string(Lower(s.playSound)); },
     [](SystemSettings& s, const std::string& t) { s.playSound = t.empty() || t == "true"; }},
    {"FILE", "TypeofImageName",
     "0 prefix and running number, 1 date and time, 2 free name (--name)", false,
     [](const SystemSettings& s) { return Num(s.typeOfImageName); },
     [](SystemSettings& s, const std::string& t) {
         // Missing or "1" gives time-based names and "0" gives prefix names; any other text, such
         // as "5" or "abc", gives free names.
         s.typeOfImageName = t.empty() || t == "1" ? NamingMode::kTime
                             : t == "0"            ? NamingMode::kPrefix
                                                   : NamingMode::kFreeName;
     }},
    {"IMAGE", "INDEX", "running number of naming scheme 0, a whole number up to 2147483647", true,
     [](const SystemSettings& s) { return Num(s.index); },
     [](SystemSettings& s, const std::string& t) {
         // A running number below 0 would put its minus sign into file names.
         s.index = std::max(0, IntOr(t, 0));
     }},
    {"FILE", "PREFIX", "prefix of naming scheme 0, a file name part (none of / \\ : * ? < > |)",
     true, [](const SystemSettings& s) { return s.prefix; },
     [](SystemSettings& s, const std::string& t) {
         // A prefix is part of a file name: one that could leave the output
         // folder ("../x") reads as the default.
         s.prefix = t.empty() || !ValidateFreeFileName(t).empty() ? "IMG" : t;
     }},
    {"FILE", "PRECHOOSE", "prefixes offered in the window, separated by |", true,
     [](const SystemSettings& s) { return s.preChoose; },
     [](SystemSettings& s, const std::string& t) { s.preChoose = t.empty() ? "IMG|TXT|JPG" : t; }},
    {"Camera", "Exposure", "manual exposure value", true,
     [](const SystemSettings& s) { return Num(s.exposure); },
     [](SystemSettings& s, const std::string& t) { s.exposure = IntOr(t, -3); }},
    {"Camera", "AutoExposure", kLowerTrueFalse, true,
     [](const SystemSettings& s) { return std::string(Lower(s.autoExposure)); },
     [](SystemSettings& s, const std::string& t) { s.autoExposure = t.empty() || t == "true"; }},
    {"IMAGE", "NoiseSize", "size of the specks removed from black and white pages, 1..20", true,
     [](const SystemSettings& s) { return Num(s.noiseSize); },
     [](SystemSettings& s, const std::string& t) { s.noiseSize = IntOr(t, 5); }},
    {"IMAGE", "DocCamWidth", kSize, true,
     [](const SystemSettings& s) { return Num(s.docCamWidth); },
     [](SystemSettings& s, const std::string& t) { s.docCamWidth = IntOr(t, -1); }},
    {"IMAGE", "DocCamHeight", kSize, true,
     [](const SystemSettings& s) { return Num(s.docCamHeight); },
     [](SystemSettings& s, const std::string& t) { s.docCamHeight = IntOr(t, -1); }},
    {"IMAGE", "PorCamWidth", kSize, true,
     [](const SystemSettings& s) { return Num(s.porCamWidth); },
     [](SystemSettings& s, const std::string& t) { s.porCamWidth = IntOr(t, -1); }},
    {"IMAGE", "PorCamHeight", kSize, true,
     [](const SystemSettings& s) { return Num(s.porCamHeight); },
     [](SystemSettings& s, const std::string& t) { s.porCamHeight = IntOr(t, -1); }},
    {"IMAGE", "CutLeft", kMargin, true, [](const SystemSettings& s) { return Num(s.cutLeft); },
     [](SystemSettings& s, const std::string& t) { s.cutLeft = IntOr(t, 0); }},
    {"IMAGE", "CutTop", kMargin, true, [](const SystemSettings& s) { return Num(s.cutTop); },
     [](SystemSettings& s, const std::string& t) { s.cutTop = IntOr(t, 0); }},
    {"IMAGE", "CutRight", kMargin, true, [](const SystemSettings& s) { return Num(s.cutRight); },
     [](SystemSettings& s, const std::string& t) { s.cutRight = IntOr(t, 0); }},
    {"IMAGE", "CutBottom", kMargin, true, [](const SystemSettings& s) { return Num(s.cutBottom); },
     [](SystemSettings& s, const std::string& t) { s.cutBottom = IntOr(t, 0); }},
    {"WaterMark", "DateMark", "TRUE | FALSE: stamp the capture time", false,
     [](const SystemSettings& s) { return std::string(Upper(s.dateMark)); },
     [](SystemSettings& s, const std::string& t) { s.dateMark = IsTrue(t); }},
    {"WaterMark", "Custom", "TRUE | FALSE: stamp WaterMark/Name", false,
     [](const SystemSettings& s) { return std::string(Upper(s.customMark)); },
     [](SystemSettings& s, const std::string& t) { s.customMark = IsTrue(t); }},
    {"WaterMark", "Name", "the custom stamp text", false,
     [](const SystemSettings& s) { return s.watermarkName; },
     [](SystemSettings& s, const std::string& t) { s.watermarkName = t; }},
    {"WaterMark", "Color", "text colour 0x00BBGGRR as a decimal number (255 = red)", false,
     [](const SystemSettings& s) { return Num(s.watermarkColor); },
     [](SystemSettings& s, const std::string& t) { s.watermarkColor = IntOr(t, 255); }},
    {"WaterMark", "Position", "0 top left, 1 top right, 2 bottom left, 3 bottom right, 4 centre",
     false, [](const SystemSettings& s) { return Num(s.watermarkPosition); },
     [](SystemSettings& s, const std::string& t) { s.watermarkPosition = IntOr(t, 4); }},
    {"WaterMark", "Size", "text height in pixels (made smaller where the page is too small)", false,
     [](const SystemSettings& s) { return Num(s.watermarkSize); },
     [](SystemSettings& s, const std::string& t) { s.watermarkSize = IntOr(t, 256); }},
    {"WaterMark", "Transparency", "0 opaque .. 100 invisible", false,
     [](const SystemSettings& s) { return Num(s.watermarkTransparency); },
     [](SystemSettings& s, const std::string& t) { s.watermarkTransparency = IntOr(t, 50); }},
    {"IMAGE", "IMG_FORMAT",
     "0 JPEG (black and white: Group 4 TIF), 1 BMP, 2 JPEG, 3 PNG, 4 TIF, 5 GIF name with JPEG "
     "data",
     true, [](const SystemSettings& s) { return Num(s.imgFormat); },
     [](SystemSettings& s, const std::string& t) {
         // A missing value parses as 0 here, and anything outside 0..5 also becomes 0.
         s.imgFormat = ParseDecimal(t);
         if (s.imgFormat < 0 || s.imgFormat > 5) s.imgFormat = 0;
     }},
    {"PRINT", "TYPE", "0 true scale, 1 fit to the paper", true,
     [](const SystemSettings& s) { return Num(s.printType); },
     [](SystemSettings& s, const std::string& t) { s.printType = IntOr(t, 0); }},
    {"IMAGE", "PDFORTIF", "0 single files, 1 one TIF of all pages per run, 2 one PDF per run", true,
     [](const SystemSettings& s) { return Num(s.pdfOrTif); },
     [](SystemSettings& s, const std::string& t) {
         // Missing or non-numeric text gives 0, and values outside 0..2 fall to kNone.
         const int document = ParseDecimal(t);
         s.pdfOrTif = document >= 0 && document <= 2 ? static_cast<DocumentMode>(document)
                                                     : DocumentMode::kNone;
     }},
    {"IMAGE", "CUTPAGETYPE",
     "0 whole frame, 1 find, crop and straighten the page, 2 the rectangle POSITION/Document", true,
     [](const SystemSettings& s) { return Num(s.cutPageType); },
     [](SystemSettings& s, const std::string& t) {
         s.cutPageType = static_cast<CropMode>(IntOr(t, 0));
     }},
    {"IMAGE", "SHADOW", "TRUE | FALSE: remove shadows (colour and grey)", true,
     [](const SystemSettings& s) { return std::string(Upper(s.shadow)); },
     [](SystemSettings& s, const std::string& t) { s.shadow = IsTrue(t); }},
    {"IMAGE", "ISMUTICUTPAGE",
     "TRUE | FALSE: cut out every document of the frame (with CUTPAGETYPE 1)", true,
     [](const SystemSettings& s) { return std::string(Upper(s.multiCutPage)); },
     [](SystemSettings& s, const std::string& t) { s.multiCutPage = IsTrue(t); }},
    {"IMAGE", "DOCCHECK", "TRUE | FALSE: live text orientation in the window", true,
     [](const SystemSettings& s) { return std::string(Upper(s.docCheck)); },
     [](SystemSettings& s, const std::string& t) { s.docCheck = IsTrue(t); }},
    {"IMAGE", "BARCODETOFILE", "TRUE | FALSE: with OTHER/RECOGNIZE, save the codes as NAME.txt",
     true, [](const SystemSettings& s) { return std::string(Upper(s.barcodeToFile)); },
     [](SystemSettings& s, const std::string& t) { s.barcodeToFile = IsTrue(t); }},
    {"IMAGE", "DEFORMATION", "TRUE | FALSE: flatten curved pages (with CUTPAGETYPE 1)", true,
     [](const SystemSettings& s) { return std::string(Upper(s.deformation)); },
     [](SystemSettings& s, const std::string& t) { s.deformation = IsTrue(t); }},
    {"OTHER", "ROTATION", "0 | 90 | 180 | 270: turn of the picture", true,
     [](const SystemSettings& s) { return Num(s.rotation); },
     [](SystemSettings& s, const std::string& t) {
         // Anything but 90, 180 or 270 reads as 0, so 360, -90 and a missing key all become 0.
         s.rotation = ParseDecimal(t);
         if (s.rotation != 90 && s.rotation != 180 && s.rotation != 270) s.rotation = 0;
     }},
    {"OTHER", "MERGE", "TRUE | FALSE: merge the pages in pairs", false,
     [](const SystemSettings& s) { return std::string(Upper(s.merge)); },
     [](SystemSettings& s, const std::string& t) { s.merge = IsTrue(t); }},
    {"OTHER", "RECOGNIZE", "TRUE | FALSE: read barcodes; the first names the file", false,
     [](const SystemSettings& s) { return std::string(Upper(s.recognize)); },
     [](SystemSettings& s, const std::string& t) { s.recognize = IsTrue(t); }},
    {"IMAGE", "COLOR", "0 colour, 1 grey, 2 black and white", false,
     [](const SystemSettings& s) { return Num(s.color); },
     [](SystemSettings& s, const std::string& t) {
         const int colour = ParseDecimal(t);
         // Outside 0..2, including missing text, reads as colour.
         s.color = colour >= 0 && colour <= 2 ? static_cast<ColorMode>(colour) : ColorMode::kColor;
     }},
    {"POSITION", "Document", "left,top,right,bottom of the custom rectangle, pixels", false,
     [](const SystemSettings& s) { return FormatRect(s.documentRect); },
     [](SystemSettings& s, const std::string& t) {
         // Empty text keeps the rectangle already in the record instead of zeroing it.
         if (!t.empty()) s.documentRect = ParseRect(t);
     }},
    {"POSITION", "Portrait", "left,top,right,bottom of the portrait camera's rectangle", false,
     [](const SystemSettings& s) { return FormatRect(s.portraitRect); },
     [](SystemSettings& s, const std::string& t) {
         if (!t.empty()) s.portraitRect = ParseRect(t);
     }},
    {"OTHER", "SRC", "TRUE keep, FALSE delete the pages once merged or collected", false,
     [](const SystemSettings& s) { return std::string(Upper(s.keepSource)); },
     [](SystemSettings& s, const std::string& t) { s.keepSource = t != "FALSE"; }},
    {"Language", "Current", "CN | EN (unset: the desktop's language)", false,
     [](const SystemSettings& s) { return std::string(s.language == 1 ? "EN" : "CN"); },
     [](SystemSettings& s, const std::string& t) {
         // Only a stored EN or CN counts as chosen. Otherwise the language follows the
         // environment, and Save leaves the key unwritten.
         s.languageChosen = t == "EN" || t == "CN";
         s.language = LanguageOfStoredChoice(t);
     }},
    {"IMAGE", "DATEFOLDER", "TRUE | FALSE: one folder per day (yyyymmdd) below FILE/FOLDPATH",
     false, [](const SystemSettings& s) { return std::string(Upper(s.dateFolder)); },
     [](SystemSettings& s, const std::string& t) { s.dateFolder = NotFalse(t); }},
    {"IMAGE", "CHANNELS", kLowerTrueFalse, false,
     [](const SystemSettings& s) { return std::string(Lower(s.channels)); },
     [](SystemSettings& s, const std::string& t) { s.channels = t == "true"; }},
    {"OCR", "LanguageModel",
     "TRUE | FALSE: read characters in words (the character language model)", false,
     [](const SystemSettings& s) { return std::string(Upper(s.ocrLanguageModel)); },
     [](SystemSettings& s, const std::string& t) { s.ocrLanguageModel = NotFalse(t); }},
    {"OCR", "SearchablePdf", "TRUE | FALSE: PDFs carry the recognised text as a hidden layer",
     false, [](const SystemSettings& s) { return std::string(Upper(s.ocrSearchablePdf)); },
     [](SystemSettings& s, const std::string& t) { s.ocrSearchablePdf = Upper(t) == "TRUE"; }},
    {"IMAGE", "MaxPixels", "largest image read, in pixels (default 100000000)", false,
     [](const SystemSettings& s) { return Num(s.maxPixels); },
     [](SystemSettings& s, const std::string& t) {
         // Missing text and values below 1 both give 100000000; non-numeric text parses to 0 and
         // so also gets the default.
         s.maxPixels = IntOr(t, 100'000'000);
         if (s.maxPixels < 1) s.maxPixels = 100'000'000;
     }},
    {"IMAGE", "RefineDetection",
     "TRUE | FALSE: look again where the page rules miss (FALSE: the rules alone)", false,
     [](const SystemSettings& s) { return std::string(Upper(s.refineDetection)); },
     [](SystemSettings& s, const std::string& t) { s.refineDetection = NotFalse(t); }},
};

bool IsFolderPath(const KeyRule& rule) { return std::string_view(rule.key) == "FOLDPATH"; }
bool IsLanguage(const KeyRule& rule) { return std::string_view(rule.section) == "Language"; }

}  // namespace

// Reads every key through its rule from a freshly reloaded file. FOLDPATH is read with a flag that
// marks a path too long to read whole. The Save that follows writes the normalised values back and
// sets storedIndex, and Load reports true whatever Save returns.
bool SystemSettings::Load() {
    ini.Reload();
    for (const KeyRule& rule : kKeys) {
        if (IsFolderPath(rule)) {
            const std::string text = ini.ReadString(rule.section, rule.key, &folderPathTooLong);
            rule.read(*this, text);
            continue;
        }
        rule.read(*this, ini.ReadString(rule.section, rule.key));
    }
    Save();
    return true;
}

bool SystemSettings::Save() {
    // A running number another run claimed since this record last saw the
    // file is never taken back: the file's higher number stays.
    std::optional<CSettingsLock> lock;
    // The lock lives until Save returns, so the reread, the merge and every write below happen
    // under it.
    if (!ini.IsDetached() && !ini.Path().empty()) {
        lock.emplace(ini.Path());
        const int inFile = ReadIndex(FreshCopy(ini));
        // Example: storedIndex 10, local index 11, and the file now shows 15 from another run; 15
        // > 11, so index becomes 15. If the file still shows 10, the local 11 stands. A negative
        // storedIndex skips the merge.
        if (storedIndex >= 0 && inFile != storedIndex && inFile > index) index = inFile;
    }
    // Keeps the turn within one revolution, so 450 is written as 90; C++'s remainder leaves a
    // negative value negative.
    rotation %= 360;
    // The stored path is kept when it was too long to read whole, and a
    // language never chosen is not written: the desktop's goes on ruling.
    const auto skipped = [this](const KeyRule& rule) {
        return (folderPathTooLong && IsFolderPath(rule)) || (!languageChosen && IsLanguage(rule));
    };

    // The keys go in the table's order, each through `write`: a chained key
    // only while every chained key before it succeeded, the others
    // regardless. The result is that of CHANNELS.
    const auto run = [&skipped](const auto& write) {
        // Once a chained key fails, every later chained key is skipped. For example, a refused
        // XDPI drops YDPI, JPGQuality and the rest of the chain, while unchained keys such as
        // TypeofImageName still go.
        bool chainHolds = true;
        bool last = false;
        for (const KeyRule& rule : kKeys) {
            if (skipped(rule)) continue;
            bool held = false;
            if (!rule.chained) {
                held = write(rule);
            } else if (chainHolds) {
                chainHolds = held = write(rule);
            }
            // CHANNELS is unchained, so the result says only whether that key itself was written.
            if (std::string_view(rule.key) == "CHANNELS") last = held;
        }
        return last;
    };

    // A value the file cannot hold is the one refusal that concerns a key
    // alone; every other failure is the whole file's. So the keys the chain
    // rule lets through go as one change of the file.
    std::vector<IniFile::Write> batch;
    const bool last = run([this, &batch](const KeyRule& rule) {
        std::string value = rule.write(*this);
        // A value the file cannot hold is refused here, before any write, and breaks the chain
        // from this key on.
        if (!IniFile::CanHold(rule.section, rule.key, value)) return false;
        batch.push_back({rule.section, rule.key, std::move(value), false});
        return true;
    });
    // One flag per batched entry.
    const std::vector<bool> held = ini.WriteStrings(batch);
    // All held; an empty batch also counts as success.
    if (std::find(held.begin(), held.end(), false) == held.end()) {
        // Taken from the file as written, so the next Save or claim compares against it.
        storedIndex = ReadIndex(ini);
        return last;
    }

    // The file did not take the change (unwritable, no settings file, a disk
    // too full for all of it). Key by key, whatever still fits goes in, with
    // the same chain rule.
    const bool result = run([this](const KeyRule& rule) {
        // Same chain rule, but each key is written on its own, so one failing write does not stop
        // unchained keys.
        return ini.WriteString(rule.section, rule.key, rule.write(*this), false);
    });
    storedIndex = ReadIndex(ini);
    return result;
}

// A stored EN or CN wins. Otherwise the first non-empty variable of LC_ALL, LC_MESSAGES and LANG
// decides: zh_CN.UTF-8 gives 0, en_US.UTF-8 gives 1, and C or POSIX gives 0. With none set, the
// result is 0.
int LanguageOfStoredChoice(const std::string& stored) {
    if (stored == "EN") return 1;
    if (stored == "CN") return 0;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0') continue;
        const std::string locale = value;
        // "C.UTF-8" counts as the C locale.
        if (locale == "C" || locale == "POSIX" || locale.rfind("C.", 0) == 0) return 0;
        return locale.rfind("zh", 0) == 0 ? 0 : 1;
    }
    return 0;
}

// Writes only INDEX, after the same merge with the file as Save. storedIndex follows the written
// number only when the write held.
bool SystemSettings::StoreRunningNumber() {
    std::optional<CSettingsLock> lock;
    if (!ini.IsDetached() && !ini.Path().empty()) {
        lock.emplace(ini.Path());
        const int inFile = ReadIndex(FreshCopy(ini));
        if (storedIndex >= 0 && inFile != storedIndex && inFile > index) index = inFile;
    }
    const bool held = ini.WriteString("IMAGE", "INDEX", std::to_string(index), false);
    if (held) storedIndex = index;
    return held;
}

// Hands out a number and writes the next one under the lock. If the file still holds what this
// record last stored, the local index is used; otherwise the larger of file and local. Example:
// storedIndex 7, file 9 and index 8 give number 9 and after 10.
std::optional<RunningNumberClaim> ClaimRunningNumber(const SystemSettings& settings) {
    if (!Claimable(settings.ini)) return std::nullopt;
    const CSettingsLock lock(settings.ini.Path());
    IniFile file = FreshCopy(settings.ini);
    // Checked again on the fresh copy, because the file may have changed between the first check
    // and taking the lock.
    if (!Claimable(file)) return std::nullopt;
    RunningNumberClaim claim;
    claim.before = ReadIndex(file);
    claim.number = claim.before == settings.storedIndex ? settings.index
                                                        : std::max(claim.before, settings.index);
    // The number stops at its largest value rather than wrapping round to a
    // negative one.
    claim.after = claim.number < INT_MAX ? claim.number + 1 : claim.number;
    // A failed write claims nothing, so the caller gets no number.
    if (!file.WriteString("IMAGE", "INDEX", std::to_string(claim.after), false)) {
        return std::nullopt;
    }
    return claim;
}

// Gives a number back only if nobody has claimed since, meaning the file still shows claim.after.
// Example: after a claim of 9 that stored 10, a file at 10 gets 9 back, while a file at 11 gives
// false.
bool ReturnRunningNumber(const SystemSettings& settings, const RunningNumberClaim& claim) {
    if (!Claimable(settings.ini)) return false;
    const CSettingsLock lock(settings.ini.Path());
    IniFile file = FreshCopy(settings.ini);
    if (ReadIndex(file) != claim.after) return false;
    return file.WriteString("IMAGE", "INDEX", std::to_string(claim.before), false);
}

const std::vector<SettingKey>& SettingKeys() {
    // Built once, on the first call, from the table; C++ makes this static local's initialisation
    // happen only once even across threads.
    static const std::vector<SettingKey> keys = [] {
        std::vector<SettingKey> list;
        for (const KeyRule& rule : kKeys) list.push_back({rule.section, rule.key, rule.values});
        return list;
    }();
    return keys;
}

}  // namespace velmora
