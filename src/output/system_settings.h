#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "output/ini_file.h"

namespace velmora {

// Rectangle in image coordinates, stored in Sys.ini as "left,top,right,bottom".
struct IntRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    bool operator==(const IntRect&) const = default;
};

// IMAGE/COLOR: what a captured page becomes.
enum class ColorMode : int32_t { kColor = 0, kGrey = 1, kBlackWhite = 2 };
// IMAGE/CUTPAGETYPE. The file may hold any number; one that is none of these
// crops nothing.
enum class CropMode : int32_t { kNone = 0, kDeskew = 1, kCustomRect = 2 };
// IMAGE/PDFORTIF: the document the captures are gathered into.
enum class DocumentMode : int32_t { kNone = 0, kMultiPageTif = 1, kPdf = 2 };
// FILE/TypeofImageName: how a capture's file is named.
enum class NamingMode : int32_t { kPrefix = 0, kTime = 1, kFreeName = 2 };

// Every option of the program: the in-memory image of Sys.ini plus a few
// runtime fields that are never stored. A plain value type: every job copies
// it when it starts and never sees later changes to the live record.
//
// The default values are those of a freshly constructed record, which is
// also what a job context holds before the live settings are copied in; Load
// replaces them with the file's values or the load defaults.
struct SystemSettings {
    // [FILE]
    std::string folderPath;                          // FOLDPATH: root output folder
    std::string prefix = "IMG";                      // PREFIX: prefix of naming scheme 0
    std::string preChoose = "IMG|TXT|JPG";           // PRECHOOSE: offered prefixes, "|"-separated
    NamingMode typeOfImageName = NamingMode::kTime;  // TypeofImageName

    // [IMAGE]
    int index = 0;  // INDEX: running number of scheme 0
    // INDEX as the file held it when this record last read, claimed or
    // stored it; -1 before. A file that holds another number was changed by
    // another run meanwhile, which is how a number raised elsewhere is told
    // from one the operator typed.
    int storedIndex = -1;
    int xDpi = 96;          // XDPI, -1 = not yet chosen
    int yDpi = 96;          // YDPI
    int jpgQuality = 80;    // JPGQuality 0..100
    int noiseSize = 1;      // NoiseSize: speckle size to remove
    int docCamWidth = -1;   // DocCamWidth, negative = not yet chosen
    int docCamHeight = -1;  // DocCamHeight
    int porCamWidth = -1;   // PorCamWidth
    int porCamHeight = -1;  // PorCamHeight
    int cutLeft = 0;        // CutLeft .. CutBottom: preview margins
    int cutTop = 0;
    int cutRight = 0;
    int cutBottom = 0;
    CropMode cutPageType = CropMode::kNone;  // CUTPAGETYPE
    bool multiCutPage = false;               // ISMUTICUTPAGE
    int imgFormat = 0;                       // IMG_FORMAT: 0 default,1 BMP,2 JPG,3 PNG,4 TIF,5 GIF
    DocumentMode pdfOrTif = DocumentMode::kNone;  // PDFORTIF
    bool shadow = false;                          // SHADOW
    bool docCheck = false;                        // DOCCHECK: live orientation detection
    bool deformation = false;                     // DEFORMATION
    bool barcodeToFile = false;                   // BARCODETOFILE
    ColorMode color = ColorMode::kColor;          // COLOR
    bool dateFolder = true;                       // DATEFOLDER: one sub-folder per day
    bool channels = false;                        // CHANNELS: build the snapshot-button branch
    int maxPixels = 100'000'000;                  // MaxPixels: largest image read, in pixels
    bool refineDetection = true;                  // RefineDetection: FALSE = edge rules alone

    // [SOUND]
    bool playSound = true;  // Play

    // [Camera]
    bool autoExposure = true;  // AutoExposure
    int exposure = -3;         // Exposure

    // [PRINT]
    int printType = 0;  // TYPE: 0 true scale, 1 fit to page

    // [WaterMark]
    bool dateMark = false;           // DateMark
    bool customMark = false;         // Custom
    std::string watermarkName;       // Name: custom text
    int32_t watermarkColor = 255;    // Color, 0x00BBGGRR
    int watermarkPosition = 4;       // Position 0..4
    int watermarkSize = 256;         // Size, font height in pixels
    int watermarkTransparency = 50;  // Transparency 0 opaque .. 100 invisible

    // [OTHER]
    int rotation = 0;        // ROTATION: 0, 90, 180 or 270
    bool merge = false;      // MERGE
    bool recognize = false;  // RECOGNIZE: barcodes on capture
    bool keepSource = true;  // SRC: keep merge sources

    // [POSITION]
    IntRect documentRect{0, 0, 100, 100};  // Document
    IntRect portraitRect{0, 0, 100, 100};  // Portrait

    // [Language]
    int language = 0;  // Current: 0 "CN", 1 "EN"
    // Whether the file names the language. Until it does, the language is
    // the desktop's (LanguageOfStoredChoice) and Save leaves the key out, so
    // that the station keeps following the desktop.
    bool languageChosen = false;

    // [OCR]: the recogniser's own switches
    bool ocrLanguageModel = true;   // LanguageModel: character context in the lattice
    bool ocrSearchablePdf = false;  // SearchablePdf: recognised text layer in PDFs

    // Runtime fields, never stored.
    std::string docVid;  // document camera vendor id, 4 hex digits
    std::string docPid;
    std::string porVid;  // portrait camera vendor id
    std::string porPid;
    int currentCamera = 0;      // 0 document, 1 portrait
    int modelIndex = 0;         // camera model index
    std::string currentFolder;  // root, or root + "/" + yyyymmdd
    bool highSpeed = false;
    std::string freeFileName;  // name typed for the current capture
    IntRect captureRect;       // this capture's crop rectangle
    // FOLDPATH held more than a read returns: the cut path is never used
    // (no folder is made, no capture is named) and the stored one is never
    // overwritten with it.
    bool folderPathTooLong = false;

    // The settings file. Copies share nothing with the original: each holds
    // its own accessor for the same path.
    IniFile ini;

    // Reads every key with its read rule and normalisation, then saves, so a
    // first start leaves a complete file. Always true.
    bool Load();

    // Writes every key in the fixed order. The first failed write stops the
    // keys chained to success; the others are attempted regardless. Returns
    // the result of the CHANNELS write.
    //
    // The keys go to the file as one change (one lock, one replacement, none
    // when every key already holds its value), since only a value the file
    // cannot hold (IniFile::CanHold: a line break, a control byte) fails for
    // one key alone; such a key fails, and when chained stops the chain, just
    // as a failed single write would. When the file does not take the change
    // (read-only, not a settings file, a full disk), the keys are tried one by
    // one, so that as many as still fit are stored as by single writes.
    bool Save();

    // Stores IMAGE/INDEX alone, as soon as a capture raised it, so that the
    // next run cannot reuse the number. False when the file does not hold
    // the number afterwards (a read-only or full disk, a file that is no
    // settings file).
    //
    // Like Save, it never takes back numbers another run has claimed since
    // this record last saw the file: when the file holds a higher number
    // than `index` by now, that number stays and `index` takes it.
    bool StoreRunningNumber();
};

// One running number taken from the settings file under its lock.
struct RunningNumberClaim {
    int number = 0;  // the number the capture names its pages with
    int before = 0;  // what the file held before the claim
    int after = 0;   // what the file holds after it: number + 1 (or the largest number)
};

// Claims the running number of one capture: under the settings lock, reads
// IMAGE/INDEX afresh, takes `settings.index` when the file still holds what
// this record last saw (the operator's number, or the one counted on), or
// the higher of the two when another run raised it meanwhile, and writes the
// number after it back at once. So runs sharing one settings file never
// name two captures with one number. nullopt when no claim can be made (a
// settings record in memory only, a file that is unreadable or may not be
// written): the caller counts on `settings.index` as before.
std::optional<RunningNumberClaim> ClaimRunningNumber(const SystemSettings& settings);

// Gives back a claim whose capture stored nothing, so that the next capture
// takes the number: the file gets its number from before the claim, unless
// another run claimed after it (then the number stays unused). True when it
// was given back.
bool ReturnRunningNumber(const SystemSettings& settings, const RunningNumberClaim& claim);

// One key of Sys.ini a user may set, with the values it takes.
struct SettingKey {
    const char* section;
    const char* key;
    const char* values;  // what the key takes, for help texts
};

// Every key Save writes, in its order.
const std::vector<SettingKey>& SettingKeys();

// Decimal value the way the C library's strtol reads it: leading blanks and a
// sign accepted, stops at the first non-digit, no digits gives 0. Values out
// of the int range are clamped.
int ParseDecimal(const std::string& text);

// The language of the station's texts (0 Chinese, 1 English) for the value
// of Language/Current: "EN" and "CN" as stored; anything else, the
// desktop's locale (LC_ALL, LC_MESSAGES, LANG, the first one set): English
// unless it is a Chinese one. Without any locale (C, POSIX, none set) the
// program's own language, Chinese.
int LanguageOfStoredChoice(const std::string& stored);

}  // namespace velmora
