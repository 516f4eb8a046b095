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

int ParseDecimal(const std::string& text) {
    errno = 0;
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

namespace {

std::string Upper(std::string text) {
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
    IniFile file = ini;
    file.Reload();
    return file;
}

const char* Upper(bool value) { return value ? "TRUE" : "FALSE"; }
const char* Lower(bool value) { return value ? "true" : "false"; }

}  // namespace

bool SystemSettings::Load() {
    ini.Reload();
    auto read = [this](const char* section, const char* key) {
        return ini.ReadString(section, key);
    };
    auto readInt = [&read](const char* section, const char* key, int fallback) {
        const std::string text = read(section, key);
        return text.empty() ? fallback : ParseDecimal(text);
    };

    // A longer path than a read returns would be cut, and the cut path names
    // another folder: it is never used.
    folderPath = ini.ReadString("FILE", "FOLDPATH", &folderPathTooLong);
    if (folderPathTooLong) {
        folderPath.clear();
    } else if (folderPath.empty()) {
        // Only worked out here; the folder is made when the run uses it.
        folderPath = DefaultImageFolderPath();
    }
    prefix = read("FILE", "PREFIX");
    // A prefix is part of a file name: one that could leave the output
    // folder ("../x") reads as the default.
    if (prefix.empty() || !ValidateFreeFileName(prefix).empty()) prefix = "IMG";
    preChoose = read("FILE", "PRECHOOSE");
    if (preChoose.empty()) preChoose = "IMG|TXT|JPG";
    index = readInt("IMAGE", "INDEX", 0);
    // A running number below 0 would put its minus sign into file names.
    if (index < 0) index = 0;

    const std::string naming = read("FILE", "TypeofImageName");
    typeOfImageName = naming.empty() || naming == "1" ? NamingMode::kTime
                      : naming == "0"                 ? NamingMode::kPrefix
                                                      : NamingMode::kFreeName;

    xDpi = readInt("IMAGE", "XDPI", -1);
    yDpi = readInt("IMAGE", "YDPI", -1);
    jpgQuality = readInt("IMAGE", "JPGQuality", 70);
    const std::string play = read("SOUND", "Play");
    playSound = play.empty() || play == "true";
    const std::string autoExp = read("Camera", "AutoExposure");
    autoExposure = autoExp.empty() || autoExp == "true";
    exposure = readInt("Camera", "Exposure", -3);
    noiseSize = readInt("IMAGE", "NoiseSize", 5);
    docCamWidth = readInt("IMAGE", "DocCamWidth", -1);
    docCamHeight = readInt("IMAGE", "DocCamHeight", -1);
    porCamWidth = readInt("IMAGE", "PorCamWidth", -1);
    porCamHeight = readInt("IMAGE", "PorCamHeight", -1);
    printType = readInt("PRINT", "TYPE", 0);
    cutLeft = readInt("IMAGE", "CutLeft", 0);
    cutTop = readInt("IMAGE", "CutTop", 0);
    cutRight = readInt("IMAGE", "CutRight", 0);
    cutBottom = readInt("IMAGE", "CutBottom", 0);
    cutPageType = static_cast<CropMode>(readInt("IMAGE", "CUTPAGETYPE", 0));
    multiCutPage = read("IMAGE", "ISMUTICUTPAGE") == "TRUE";
    dateMark = read("WaterMark", "DateMark") == "TRUE";
    customMark = read("WaterMark", "Custom") == "TRUE";
    watermarkName = read("WaterMark", "Name");
    watermarkColor = readInt("WaterMark", "Color", 255);
    watermarkPosition = readInt("WaterMark", "Position", 4);
    watermarkSize = readInt("WaterMark", "Size", 256);
    watermarkTransparency = readInt("WaterMark", "Transparency", 50);

    imgFormat = ParseDecimal(read("IMAGE", "IMG_FORMAT"));
    if (imgFormat < 0 || imgFormat > 5) imgFormat = 0;
    const int document = ParseDecimal(read("IMAGE", "PDFORTIF"));
    pdfOrTif =
        document >= 0 && document <= 2 ? static_cast<DocumentMode>(document) : DocumentMode::kNone;

    shadow = read("IMAGE", "SHADOW") == "TRUE";
    docCheck = read("IMAGE", "DOCCHECK") == "TRUE";
    deformation = read("IMAGE", "DEFORMATION") == "TRUE";
    barcodeToFile = read("IMAGE", "BARCODETOFILE") == "TRUE";

    rotation = ParseDecimal(read("OTHER", "ROTATION"));
    if (rotation != 0 && rotation != 90 && rotation != 180 && rotation != 270) rotation = 0;
    merge = read("OTHER", "MERGE") == "TRUE";
    recognize = read("OTHER", "RECOGNIZE") == "TRUE";

    const int colour = ParseDecimal(read("IMAGE", "COLOR"));
    color = colour >= 0 && colour <= 2 ? static_cast<ColorMode>(colour) : ColorMode::kColor;

    const std::string documentText = read("POSITION", "Document");
    if (!documentText.empty()) documentRect = ParseRect(documentText);
    const std::string portrait = read("POSITION", "Portrait");
    if (!portrait.empty()) portraitRect = ParseRect(portrait);

    keepSource = read("OTHER", "SRC") != "FALSE";
    language = read("Language", "Current") == "EN" ? 1 : 0;
    dateFolder = Upper(read("IMAGE", "DATEFOLDER")) != "FALSE";
    channels = read("IMAGE", "CHANNELS") == "true";
    ocrLanguageModel = Upper(read("OCR", "LanguageModel")) != "FALSE";
    ocrSearchablePdf = Upper(read("OCR", "SearchablePdf")) == "TRUE";
    maxPixels = readInt("IMAGE", "MaxPixels", 100'000'000);
    if (maxPixels < 1) maxPixels = 100'000'000;
    refineDetection = Upper(read("IMAGE", "RefineDetection")) != "FALSE";

    Save();
    return true;
}

bool SystemSettings::Save() {
    // A running number another run claimed since this record last saw the
    // file is never taken back: the file's higher number stays.
    std::optional<CSettingsLock> lock;
    if (!ini.IsDetached() && !ini.Path().empty()) {
        lock.emplace(ini.Path());
        const int inFile = ReadIndex(FreshCopy(ini));
        if (storedIndex >= 0 && inFile != storedIndex && inFile > index) index = inFile;
    }
    struct Key {
        const char* section;
        const char* key;
        std::string value;
        bool chained;  // written only while every earlier chained key was
    };
    auto num = [](auto value) { return std::to_string(static_cast<int>(value)); };
    rotation %= 360;
    const Key keys[] = {
        {"FILE", "FOLDPATH", folderPath, true},
        {"IMAGE", "XDPI", num(xDpi), true},
        {"IMAGE", "YDPI", num(yDpi), true},
        {"IMAGE", "JPGQuality", num(jpgQuality), true},
        {"SOUND", "Play", Lower(playSound), true},
        {"FILE", "TypeofImageName", num(typeOfImageName), false},
        {"IMAGE", "INDEX", num(index), true},
        {"FILE", "PREFIX", prefix, true},
        {"FILE", "PRECHOOSE", preChoose, true},
        {"Camera", "Exposure", num(exposure), true},
        {"Camera", "AutoExposure", Lower(autoExposure), true},
        {"IMAGE", "NoiseSize", num(noiseSize), true},
        {"IMAGE", "DocCamWidth", num(docCamWidth), true},
        {"IMAGE", "DocCamHeight", num(docCamHeight), true},
        {"IMAGE", "PorCamWidth", num(porCamWidth), true},
        {"IMAGE", "PorCamHeight", num(porCamHeight), true},
        {"IMAGE", "CutLeft", num(cutLeft), true},
        {"IMAGE", "CutTop", num(cutTop), true},
        {"IMAGE", "CutRight", num(cutRight), true},
        {"IMAGE", "CutBottom", num(cutBottom), true},
        {"WaterMark", "DateMark", Upper(dateMark), false},
        {"WaterMark", "Custom", Upper(customMark), false},
        {"WaterMark", "Name", watermarkName, false},
        {"WaterMark", "Color", num(watermarkColor), false},
        {"WaterMark", "Position", num(watermarkPosition), false},
        {"WaterMark", "Size", num(watermarkSize), false},
        {"WaterMark", "Transparency", num(watermarkTransparency), false},
        {"IMAGE", "IMG_FORMAT", num(imgFormat), true},
        {"PRINT", "TYPE", num(printType), true},
        {"IMAGE", "PDFORTIF", num(pdfOrTif), true},
        {"IMAGE", "CUTPAGETYPE", num(cutPageType), true},
        {"IMAGE", "SHADOW", Upper(shadow), true},
        {"IMAGE", "ISMUTICUTPAGE", Upper(multiCutPage), true},
        {"IMAGE", "DOCCHECK", Upper(docCheck), true},
        {"IMAGE", "BARCODETOFILE", Upper(barcodeToFile), true},
        {"IMAGE", "DEFORMATION", Upper(deformation), true},
        {"OTHER", "ROTATION", num(rotation), true},
        {"OTHER", "MERGE", Upper(merge), false},
        {"OTHER", "RECOGNIZE", Upper(recognize), false},
        {"IMAGE", "COLOR", num(color), false},
        {"POSITION", "Document", FormatRect(documentRect), false},
        {"POSITION", "Portrait", FormatRect(portraitRect), false},
        {"OTHER", "SRC", Upper(keepSource), false},
        {"Language", "Current", language == 1 ? "EN" : "CN", false},
        {"IMAGE", "DATEFOLDER", Upper(dateFolder), false},
        {"IMAGE", "CHANNELS", Lower(channels), false},
        {"OCR", "LanguageModel", Upper(ocrLanguageModel), false},
        {"OCR", "SearchablePdf", Upper(ocrSearchablePdf), false},
        {"IMAGE", "MaxPixels", num(maxPixels), false},
        {"IMAGE", "RefineDetection", Upper(refineDetection), false},
    };

    // The keys go in the order above, each through `write`: a chained key
    // only while every chained key before it succeeded, the others
    // regardless. The result is that of CHANNELS.
    const auto run = [this, &keys](const auto& write) {
        bool chainHolds = true;
        bool last = false;
        for (const Key& key : keys) {
            // The stored path is kept when it was too long to read whole.
            if (folderPathTooLong && std::string(key.key) == "FOLDPATH") continue;
            bool held = false;
            if (!key.chained) {
                held = write(key);
            } else if (chainHolds) {
                chainHolds = held = write(key);
            }
            if (std::string(key.key) == "CHANNELS") last = held;
        }
        return last;
    };

    // A value the file cannot hold is the one refusal that concerns a key
    // alone; every other failure is the whole file's. So the keys the chain
    // rule lets through go as one change of the file.
    std::vector<IniFile::Write> batch;
    const bool last = run([&batch](const Key& key) {
        if (!IniFile::CanHold(key.section, key.key, key.value)) return false;
        batch.push_back({key.section, key.key, key.value, false});
        return true;
    });
    const std::vector<bool> held = ini.WriteStrings(batch);
    if (std::find(held.begin(), held.end(), false) == held.end()) {
        storedIndex = ReadIndex(ini);
        return last;
    }

    // The file did not take the change (unwritable, no settings file, a disk
    // too full for all of it). Key by key, whatever still fits goes in, with
    // the same chain rule.
    const bool result = run(
        [this](const Key& key) { return ini.WriteString(key.section, key.key, key.value, false); });
    storedIndex = ReadIndex(ini);
    return result;
}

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

std::optional<RunningNumberClaim> ClaimRunningNumber(const SystemSettings& settings) {
    if (!Claimable(settings.ini)) return std::nullopt;
    const CSettingsLock lock(settings.ini.Path());
    IniFile file = FreshCopy(settings.ini);
    if (!Claimable(file)) return std::nullopt;
    RunningNumberClaim claim;
    claim.before = ReadIndex(file);
    claim.number = claim.before == settings.storedIndex ? settings.index
                                                        : std::max(claim.before, settings.index);
    // The number stops at its largest value rather than wrapping round to a
    // negative one.
    claim.after = claim.number < INT_MAX ? claim.number + 1 : claim.number;
    if (!file.WriteString("IMAGE", "INDEX", std::to_string(claim.after), false)) {
        return std::nullopt;
    }
    return claim;
}

bool ReturnRunningNumber(const SystemSettings& settings, const RunningNumberClaim& claim) {
    if (!Claimable(settings.ini)) return false;
    const CSettingsLock lock(settings.ini.Path());
    IniFile file = FreshCopy(settings.ini);
    if (ReadIndex(file) != claim.after) return false;
    return file.WriteString("IMAGE", "INDEX", std::to_string(claim.before), false);
}

const std::vector<SettingKey>& SettingKeys() {
    static const char* const kLowerTrueFalse = "true | false";
    static const char* const kSize = "pixels; -1 = not chosen yet (the camera model's default)";
    static const char* const kMargin = "pixels cut from that edge of the preview";
    static const std::vector<SettingKey> keys = {
        {"FILE", "FOLDPATH",
         "root output folder, at most 259 characters (empty: ~/Pictures/Velmora)"},
        {"IMAGE", "XDPI", "horizontal dots per inch written into image files; -1 = not chosen yet"},
        {"IMAGE", "YDPI", "vertical dots per inch; -1 = not chosen yet"},
        {"IMAGE", "JPGQuality", "JPEG quality 0..100"},
        {"SOUND", "Play", kLowerTrueFalse},
        {"FILE", "TypeofImageName",
         "0 prefix and running number, 1 date and time, 2 free name (--name)"},
        {"IMAGE", "INDEX", "running number of naming scheme 0, a whole number up to 2147483647"},
        {"FILE", "PREFIX",
         "prefix of naming scheme 0, a file name part (none of / \\ : * ? < > |)"},
        {"FILE", "PRECHOOSE", "prefixes offered in the window, separated by |"},
        {"Camera", "Exposure", "manual exposure value"},
        {"Camera", "AutoExposure", kLowerTrueFalse},
        {"IMAGE", "NoiseSize", "size of the specks removed from black and white pages, 1..20"},
        {"IMAGE", "DocCamWidth", kSize},
        {"IMAGE", "DocCamHeight", kSize},
        {"IMAGE", "PorCamWidth", kSize},
        {"IMAGE", "PorCamHeight", kSize},
        {"IMAGE", "CutLeft", kMargin},
        {"IMAGE", "CutTop", kMargin},
        {"IMAGE", "CutRight", kMargin},
        {"IMAGE", "CutBottom", kMargin},
        {"WaterMark", "DateMark", "TRUE | FALSE: stamp the capture time"},
        {"WaterMark", "Custom", "TRUE | FALSE: stamp WaterMark/Name"},
        {"WaterMark", "Name", "the custom stamp text"},
        {"WaterMark", "Color", "text colour 0x00BBGGRR as a decimal number (255 = red)"},
        {"WaterMark", "Position",
         "0 top left, 1 top right, 2 bottom left, 3 bottom right, 4 centre"},
        {"WaterMark", "Size", "text height in pixels (made smaller where the page is too small)"},
        {"WaterMark", "Transparency", "0 opaque .. 100 invisible"},
        {"IMAGE", "IMG_FORMAT",
         "0 JPEG (black and white: Group 4 TIF), 1 BMP, 2 JPEG, 3 PNG, 4 TIF, 5 GIF name with JPEG "
         "data"},
        {"PRINT", "TYPE", "0 true scale, 1 fit to the paper"},
        {"IMAGE", "PDFORTIF", "0 single files, 1 one TIF of all pages per run, 2 one PDF per run"},
        {"IMAGE", "CUTPAGETYPE",
         "0 whole frame, 1 find, crop and straighten the page, 2 the rectangle POSITION/Document"},
        {"IMAGE", "SHADOW", "TRUE | FALSE: remove shadows (colour and grey)"},
        {"IMAGE", "ISMUTICUTPAGE",
         "TRUE | FALSE: cut out every document of the frame (with CUTPAGETYPE 1)"},
        {"IMAGE", "DOCCHECK", "TRUE | FALSE: live text orientation in the window"},
        {"IMAGE", "BARCODETOFILE",
         "TRUE | FALSE: with OTHER/RECOGNIZE, save the codes as NAME.txt"},
        {"IMAGE", "DEFORMATION", "TRUE | FALSE: flatten curved pages (with CUTPAGETYPE 1)"},
        {"OTHER", "ROTATION", "0 | 90 | 180 | 270: turn of the picture"},
        {"OTHER", "MERGE", "TRUE | FALSE: merge the pages in pairs"},
        {"OTHER", "RECOGNIZE", "TRUE | FALSE: read barcodes; the first names the file"},
        {"IMAGE", "COLOR", "0 colour, 1 grey, 2 black and white"},
        {"POSITION", "Document", "left,top,right,bottom of the custom rectangle, pixels"},
        {"POSITION", "Portrait", "left,top,right,bottom of the portrait camera's rectangle"},
        {"OTHER", "SRC", "TRUE keep, FALSE delete the pages once merged or collected"},
        {"Language", "Current", "CN | EN"},
        {"IMAGE", "DATEFOLDER", "TRUE | FALSE: one folder per day (yyyymmdd) below FILE/FOLDPATH"},
        {"IMAGE", "CHANNELS", kLowerTrueFalse},
        {"IMAGE", "MaxPixels", "largest image read, in pixels (default 100000000)"},
        {"IMAGE", "RefineDetection",
         "TRUE | FALSE: look again where the page rules miss (FALSE: the rules alone)"},
        {"OCR", "LanguageModel",
         "TRUE | FALSE: read characters in words (the character language model)"},
        {"OCR", "SearchablePdf", "TRUE | FALSE: PDFs carry the recognised text as a hidden layer"},
    };
    return keys;
}

}  // namespace velmora
