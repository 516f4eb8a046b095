#include "app/qt_printer.h"

#include <QPrintDialog>
#include <QWidget>

namespace velmora {

CQtPrinter::CQtPrinter(QWidget* owner, QString presetPrinter)
    : m_owner(owner), m_presetPrinter(std::move(presetPrinter)) {}

CQtPrinter::~CQtPrinter() {
    if (m_painter.isActive()) AbortDocument();
}

bool CQtPrinter::ChoosePrinter() {
    // The print system's default on some queues is grey; page images keep
    // their colours unless the operator chooses otherwise in the dialog.
    m_printer.setColorMode(QPrinter::Color);
    m_printer.setCopyCount(1);
    m_printer.setFromTo(1, 1);
    if (!m_presetPrinter.isEmpty()) {
        m_printer.setPrinterName(m_presetPrinter);
        return m_printer.isValid() && m_printer.printerName() == m_presetPrinter;
    }
    QPrintDialog dialog(&m_printer, m_owner);
    dialog.setMinMax(1, 65535);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    return dialog.exec() == QDialog::Accepted && m_printer.isValid();
}

PrinterPage CQtPrinter::Page() const {
    // The painter's origin is the printable area's corner, so the printable
    // area is the sheet the layout centres on, in the printer's own pixels.
    const int dpi = m_printer.resolution();
    const QRect area = m_printer.pageLayout().paintRectPixels(dpi);
    return {area.width(), area.height(), dpi, dpi};
}

bool CQtPrinter::StartDocument(const std::string& name) {
    m_printer.setDocName(QString::fromStdString(name));
    return m_painter.begin(&m_printer);
}

void CQtPrinter::DrawImage(const cv::Mat& image, const PrintRect& destination) {
    if (!m_painter.isActive()) return;
    const QImage picture = PageToImage(image);
    if (picture.isNull()) return;
    // Plain copying: every image pixel becomes a block of device pixels.
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    m_painter.drawImage(QRect(destination.x, destination.y, destination.width, destination.height),
                        picture);
}

void CQtPrinter::EndDocument() {
    if (m_painter.isActive()) m_painter.end();
}

void CQtPrinter::AbortDocument() {
    if (!m_painter.isActive()) return;
    m_printer.abort();
    m_painter.end();
}

QImage PageToImage(const cv::Mat& page) {
    if (page.empty() || page.depth() != CV_8U) return {};
    QImage::Format format;
    if (page.channels() == 3) {
        format = QImage::Format_BGR888;
    } else if (page.channels() == 1) {
        format = QImage::Format_Grayscale8;
    } else {
        return {};
    }
    return QImage(page.data, page.cols, page.rows, static_cast<qsizetype>(page.step), format)
        .copy();
}

}  // namespace velmora
