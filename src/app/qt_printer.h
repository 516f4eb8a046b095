#pragma once

#include <memory>

#include <QPainter>
#include <QPrinter>
#include <QString>

#include "output/print_job.h"

class QWidget;

namespace velmora {

// The print module's printer on Qt Print Support: QPrinter on the platform's
// print system (CUPS here). The printer dialog belongs to the owner window.
// With a preset printer name the dialog is skipped and that printer is used
// as the system configured it: unattended printing and tests.
class CQtPrinter : public IPrinter {
public:
    explicit CQtPrinter(QWidget* owner, QString presetPrinter = {});
    ~CQtPrinter() override;

    bool ChoosePrinter() override;
    int Copies() const override { return 1; }
    PrinterPage Page() const override;
    bool StartDocument(const std::string& name) override;
    void DrawImage(const cv::Mat& image, const PrintRect& destination) override;
    void EndDocument() override;
    void AbortDocument() override;

    QPrinter& Printer() { return m_printer; }

private:
    QWidget* m_owner;
    QString m_presetPrinter;
    QPrinter m_printer{QPrinter::HighResolution};
    QPainter m_painter;
};

// A page image as a QImage sharing nothing with the matrix: 3-channel BGR or
// 1-channel grey; a null image for anything else.
QImage PageToImage(const cv::Mat& page);

}  // namespace velmora
