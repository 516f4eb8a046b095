#include "output/system_settings.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "output/naming.h"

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
        *fields[i] = ParseDecimal(text.substr(start, comma == std::string::npos ? std::string::npos
                                                                                : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return rect;
}

const char* Upper(bool value) { return value ? "TRUE" : "FALSE"; }
const char* Lower(bool value) { return value ? "true" : "false"; }

}  // namespace

bool SystemSettings::Load() {
    ini.Reload();
    auto read = [this](const char* section, const char* key) { return ini.ReadString(section, key); };
    auto readInt = [&read](const char* section, const char* key, int fallback) {
        const std::string text = read(section, key);
        return text.empty() ? fallback : ParseDecimal(text);
    };

    folderPath = read("FILE", "FOLDPATH");
    if (folderPath.empty()) folderPath = DefaultImageFolder();
    prefix = read("FILE", "PREFIX");
    if (prefix.empty()) prefix = "IMG";
    preChoose = read("FILE", "PRECHOOSE");
    if (preChoose.empty()) preChoose = "IMG|TXT|JPG";
    index = readInt("IMAGE", "INDEX", 0);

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
    pdfOrTif = document >= 0 && document <= 2 ? static_cast<DocumentMode>(document)
                                               : DocumentMode::kNone;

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

    Save();
    return true;
}

bool SystemSettings::Save() {
    bool ok = true;
    // Keys whose write depends on every earlier chained write succeeding.
    auto chained = [this, &ok](const char* section, const char* key, const std::string& value) {
        if (ok) ok = ini.WriteString(section, key, value, false);
    };
    // Keys attempted whatever happened before.
    auto always = [this](const char* section, const char* key, const std::string& value) {
        return ini.WriteString(section, key, value, false);
    };
    auto num = [](auto value) { return std::to_string(static_cast<int>(value)); };

    chained("FILE", "FOLDPATH", folderPath);
    chained("IMAGE", "XDPI", num(xDpi));
    chained("IMAGE", "YDPI", num(yDpi));
    chained("IMAGE", "JPGQuality", num(jpgQuality));
    chained("SOUND", "Play", Lower(playSound));
    always("FILE", "TypeofImageName", num(typeOfImageName));
    chained("IMAGE", "INDEX", num(index));
    chained("FILE", "PREFIX", prefix);
    chained("FILE", "PRECHOOSE", preChoose);
    chained("Camera", "Exposure", num(exposure));
    chained("Camera", "AutoExposure", Lower(autoExposure));
    chained("IMAGE", "NoiseSize", num(noiseSize));
    chained("IMAGE", "DocCamWidth", num(docCamWidth));
    chained("IMAGE", "DocCamHeight", num(docCamHeight));
    chained("IMAGE", "PorCamWidth", num(porCamWidth));
    chained("IMAGE", "PorCamHeight", num(porCamHeight));
    chained("IMAGE", "CutLeft", num(cutLeft));
    chained("IMAGE", "CutTop", num(cutTop));
    chained("IMAGE", "CutRight", num(cutRight));
    chained("IMAGE", "CutBottom", num(cutBottom));
    always("WaterMark", "DateMark", Upper(dateMark));
    always("WaterMark", "Custom", Upper(customMark));
    always("WaterMark", "Name", watermarkName);
    always("WaterMark", "Color", num(watermarkColor));
    always("WaterMark", "Position", num(watermarkPosition));
    always("WaterMark", "Size", num(watermarkSize));
    always("WaterMark", "Transparency", num(watermarkTransparency));
    chained("IMAGE", "IMG_FORMAT", num(imgFormat));
    chained("PRINT", "TYPE", num(printType));
    chained("IMAGE", "PDFORTIF", num(pdfOrTif));
    chained("IMAGE", "CUTPAGETYPE", num(cutPageType));
    chained("IMAGE", "SHADOW", Upper(shadow));
    chained("IMAGE", "ISMUTICUTPAGE", Upper(multiCutPage));
    chained("IMAGE", "DOCCHECK", Upper(docCheck));
    chained("IMAGE", "BARCODETOFILE", Upper(barcodeToFile));
    chained("IMAGE", "DEFORMATION", Upper(deformation));
    rotation %= 360;
    chained("OTHER", "ROTATION", num(rotation));
    always("OTHER", "MERGE", Upper(merge));
    always("OTHER", "RECOGNIZE", Upper(recognize));
    always("IMAGE", "COLOR", num(color));
    always("POSITION", "Document", FormatRect(documentRect));
    always("POSITION", "Portrait", FormatRect(portraitRect));
    always("OTHER", "SRC", Upper(keepSource));
    always("Language", "Current", language == 1 ? "EN" : "CN");
    always("IMAGE", "DATEFOLDER", Upper(dateFolder));
    return always("IMAGE", "CHANNELS", Lower(channels));
}

}  // namespace velmora
