/*
 * Chooses a classifier type from the first record of a template file, then has that classifier
 * load the whole file.
 */
#include "recognition/classifier_loader.h"

#include "recognition/file_operator.h"
#include "recognition/ocr_mqdf.h"
#include "recognition/ocr_multi_tpl.h"

namespace velmora {

std::unique_ptr<COCRInterface> LoadClassifier(const std::string& path) {
    std::unique_ptr<COCRInterface> classifier;
    {
        std::unique_ptr<CFileOperator> file = CreateFileOperator("Cmm");
        if (!file || file->Open(path, false) != 0) {
            return nullptr;
        }
        OCRMatrixPtr header = file->ReadMatrix();
        if (!IsToken(header.get())) {
            return nullptr;
        }
        const std::string name = TokenText(*header);
        // Names compare without regard to case; any other header yields null before anything is
        // loaded.
        if (EqualsNoCase(name, "NEW")) {
            classifier = std::make_unique<COCRMultiTpl>();
        } else if (EqualsNoCase(name, "NEW:MQDF") || EqualsNoCase(name, "NEW:RLDA_PLUS_MQDF")) {
            classifier = std::make_unique<COCRMQDF>();
        } else {
            return nullptr;
        }
    }
    if (!classifier->Load(path)) {
        return nullptr;
    }
    return classifier;
}

}  // namespace velmora
