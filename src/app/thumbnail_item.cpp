/*
 * Shows one image file as a thumbnail widget. DecodeThumbnail reads and scales the file on a pool
 * thread; Load starts it through the m_decoder watcher, and OnDecoded takes the result unless
 * Clear or ShowPicture dropped it by resetting m_loading. paintEvent draws the picture, the given
 * placeholder or a drawn sheet outline, then the caption and the frame. The mouse handlers track
 * hover and press for raised and sunken frames, emit clicks, open the file on a left click and
 * start a drag out past the drag distance, all only while Interactive().
 */
#include "app/thumbnail_item.h"

#include <qdrawutil.h>
#include <QApplication>
#include <QDesktopServices>
#include <QDrag>
#include <QEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <opencv2/imgproc.hpp>

#include "output/image_file.h"

namespace velmora {

// Runs on a pool thread: reads the file with the program's own reader and
// scales it to the size it will be drawn at (device pixels).
QImage ThumbnailItem::DecodeThumbnail(const std::string& path, QRect box, qreal ratio) {
    // An empty Mat means the file could not be read; the caller gets a null image and the item
    // keeps its placeholder.
    const cv::Mat image = ReadImageFile(path, ImageReadMode::kColor);
    if (image.empty()) return {};
    const QRect fitted = ThumbnailItem::FittedRect(QSize(image.cols, image.rows), box);
    if (fitted.isEmpty()) return {};
    // Example: a 4000 x 3000 page in a 200 x 150 box fits at (2, 1) sized 196 x 148; at ratio 2
    // that is 392 x 296 device pixels. max(1, …) keeps each side at least one pixel.
    const cv::Size size(std::max(1, qRound(fitted.width() * ratio)),
                        std::max(1, qRound(fitted.height() * ratio)));
    QImage picture(size.width, size.height, QImage::Format_RGB32);
    try {
        cv::Mat scaled;
        // Area averaging when shrinking, linear interpolation when enlarging a small file.
        cv::resize(image, scaled, size, 0, 0,
                   size.width < image.cols ? cv::INTER_AREA : cv::INTER_LINEAR);
        // A Mat header over the QImage's own buffer, with its row stride, lets cvtColor write the
        // pixels straight into the picture without another copy.
        cv::Mat target(size.height, size.width, CV_8UC4, picture.bits(),
                       static_cast<size_t>(picture.bytesPerLine()));
        cv::cvtColor(scaled, target, cv::COLOR_BGR2BGRA);
    } catch (const cv::Exception&) {
        return {};
    }
    // With the ratio set, the picture draws at its logical box size; paintEvent reads that back
    // through deviceIndependentSize.
    picture.setDevicePixelRatio(ratio);
    return picture;
}

ThumbnailItem::ThumbnailItem(QWidget* parent, int id) : QWidget(parent), m_id(id), m_decoder(this) {
    setAttribute(Qt::WA_Hover);
    connect(&m_decoder, &QFutureWatcher<QImage>::finished, this, &ThumbnailItem::OnDecoded);
}

ThumbnailItem::~ThumbnailItem() {
    // The decoding task holds no reference to the item; its result is
    // simply dropped.
    m_decoder.disconnect(this);
}

QRect ThumbnailItem::FittedRect(QSize image, QRect box) {
    // An empty image or a box under 1 x 1 gives an empty rect, which callers take as nothing to
    // draw.
    if (image.isEmpty() || box.width() < 1 || box.height() < 1) return {};
    const double w = image.width();
    const double h = image.height();
    const int boxLeft = box.x();
    const int boxTop = box.y();
    const int boxRight = box.x() + box.width();
    const int boxBottom = box.y() + box.height();
    const int centreX = (boxLeft + boxRight) / 2;
    const int centreY = (boxTop + boxBottom) / 2;
    int left, top, right, bottom;
    // Example: a 100 x 200 portrait image in a 100 x 100 box: 1 > 0.5, so the height limits; width
    // 50 from centre 50 gives 25..75, then the inset gives QRect(26, 2, 48, 96).
    if (box.width() / w > box.height() / h) {
        // The height limits: full height, the width follows.
        top = boxTop + 1;
        bottom = boxBottom - 1;
        // The cast truncates, so a fitted side can fall one pixel short of the exact aspect.
        const int width = static_cast<int>(box.height() / h * w);
        left = centreX - width / 2;
        right = left + width;
    } else {
        left = boxLeft + 1;
        right = boxRight - 1;
        const int height = static_cast<int>(box.width() / w * h);
        top = centreY - height / 2;
        bottom = top + height;
    }
    // One more pixel on every side keeps the frame clear.
    ++left;
    ++top;
    --right;
    --bottom;
    // A limiting side of 4 pixels or less leaves nothing after both insets, e.g. width 4: 1..3,
    // then 2..2.
    if (right <= left || bottom <= top) return {};
    return QRect(left, top, right - left, bottom - top);
}

bool ThumbnailItem::Load(const QString& path) {
    // Without a path or a box to fit into nothing starts: false, and no loadFinished follows.
    if (path.isEmpty() || width() < 1 || height() < 1) return false;
    // The path is held apart from m_path, so the picture already shown stays, with its path, until
    // the new one arrives.
    m_pendingPath = path;
    m_loading = true;
    // The decode takes the widget's current rect and device pixel ratio, so its result fits the
    // box as it is now.
    m_decoder.setFuture(
        QtConcurrent::run(DecodeThumbnail, path.toStdString(), rect(), devicePixelRatioF()));
    return true;
}

void ThumbnailItem::OnDecoded() {
    if (!m_loading) return;  // cleared meanwhile
    const QFuture<QImage> future = m_decoder.future();
    // A later Load replaced the future: only its result counts.
    if (future.isCanceled() || future.resultCount() == 0) return;
    m_loading = false;
    const QImage picture = future.result();
    const bool ok = !picture.isNull();
    // On success the pending path becomes the shown one; a failed decode clears picture and path,
    // so the placeholder shows and the item stays Interactive only if SetFile gave it a file.
    if (ok) {
        m_picture = picture;
        m_path = m_pendingPath;
    } else {
        m_picture = QImage();
        m_path.clear();
    }
    update();
    emit loadFinished(ok);
}

void ThumbnailItem::ShowPicture(const QString& path, const QImage& picture) {
    m_loading = false;  // a pending decode's result is dropped
    m_pendingPath.clear();
    m_picture = picture;
    // A null picture leaves no path, so the placeholder shows and a later resize does not try to
    // decode anything.
    m_path = picture.isNull() ? QString() : path;
    update();
}

void ThumbnailItem::SetPlaceholder(const QPixmap& placeholder) {
    m_placeholder = placeholder;
    update();
}

// Caption, file, placeholder, frame and id are kept; only the shown picture, its page number,
// loading and mouse state are reset.
void ThumbnailItem::Clear() {
    m_picture = QImage();
    m_path.clear();
    m_pendingPath.clear();
    m_pageIndex = -1;
    m_loading = false;
    m_hovered = false;
    m_pressed = false;
    update();
}

void ThumbnailItem::SetPageIndex(int index) {
    m_pageIndex = index;
    update();
}

void ThumbnailItem::SetCaption(const QString& caption) {
    m_caption = caption;
    update();
}

void ThumbnailItem::SetFramed(bool framed) {
    m_framed = framed;
    update();
}

void ThumbnailItem::SetHeldSunken(bool sunken) {
    m_heldSunken = sunken;
    update();
}

void ThumbnailItem::resizeEvent(QResizeEvent*) {
    // The picture was scaled for the old box.
    if (!m_path.isEmpty() && !m_loading) Load(m_path);
}

void ThumbnailItem::DrawDefaultPlaceholder(QPainter& painter) const {
    // An empty page: a sheet outline with a folded corner, in the palette's
    // muted colour.
    const QRect sheet = FittedRect(QSize(129, 146), rect()).adjusted(8, 8, -8, -8);
    if (sheet.width() < 8 || sheet.height() < 8) return;
    // Example: a 100 x 120 sheet gets a 20-pixel fold cut off its top-right corner.
    const int fold = std::min(sheet.width(), sheet.height()) / 5;
    const QPolygon outline({sheet.topLeft(), QPoint(sheet.right() - fold, sheet.top()),
                            QPoint(sheet.right(), sheet.top() + fold), sheet.bottomRight(),
                            sheet.bottomLeft()});
    painter.setPen(QPen(palette().color(QPalette::Mid), 1, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolygon(outline);
}

void ThumbnailItem::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect box = rect();
    if (HasPicture()) {
        // deviceIndependentSize is the logical size, so a picture decoded at ratio 2 is centred by
        // half its pixel count.
        const QSize size = m_picture.deviceIndependentSize().toSize();
        const QPoint topLeft(box.center().x() - size.width() / 2 + 1,
                             box.center().y() - size.height() / 2 + 1);
        painter.drawImage(topLeft, m_picture);
        if (m_pageIndex >= 0) {
            // The page number in the picture's top-left corner, on a patch
            // of the window colour so it reads on any page.
            const QString number = QString::number(m_pageIndex + 1);
            // The patch is the number's advance plus 4 pixels wide and one text line high,
            // anchored at the picture's corner.
            const QRect label(topLeft, QSize(fontMetrics().horizontalAdvance(number) + 4,
                                             fontMetrics().height()));
            painter.fillRect(label, palette().color(QPalette::Window));
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawText(label, Qt::AlignCenter, number);
        }
    } else if (!m_placeholder.isNull()) {
        const QSize size = m_placeholder.deviceIndependentSize().toSize();
        painter.drawPixmap(box.center().x() - size.width() / 2 + 1,
                           box.center().y() - size.height() / 2 + 1, m_placeholder);
    } else {
        DrawDefaultPlaceholder(painter);
    }
    if (!m_caption.isEmpty()) {
        painter.setPen(palette().color(QPalette::WindowText));
        // A file name wider than the box loses its middle, never its start
        // or its extension.
        painter.drawText(
            box, Qt::AlignCenter,
            painter.fontMetrics().elidedText(m_caption, Qt::ElideMiddle, box.width() - 4));
    }
    // Raised while hovered, sunken while pressed (or held so), else a plain
    // frame when asked for; light and shadow from the palette.
    if ((m_pressed && m_hovered) || m_heldSunken) {
        qDrawShadePanel(&painter, box, palette(), true, 1);
    } else if (m_hovered && !m_pressed) {
        qDrawShadePanel(&painter, box, palette(), false, 1);
    } else if (m_framed) {
        painter.setPen(palette().color(QPalette::Mid));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(box.adjusted(0, 0, -1, -1));
    }
}

void ThumbnailItem::enterEvent(QEnterEvent* event) {
    // Only an Interactive item gets the hover frame and the pointing-hand cursor.
    if (Interactive()) {
        m_hovered = true;
        setCursor(Qt::PointingHandCursor);
        update();
    }
    QWidget::enterEvent(event);
}

void ThumbnailItem::leaveEvent(QEvent* event) {
    if (m_hovered) {
        m_hovered = false;
        update();
    }
    unsetCursor();
    QWidget::leaveEvent(event);
}

void ThumbnailItem::mousePressEvent(QMouseEvent* event) {
    // An ignored event goes on to the parent widget, so an item that does not react does not
    // swallow clicks.
    if (!Interactive()) return event->ignore();
    const bool inside = rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton) {
        // m_pressed records whether the press began inside; only then can the release count as a
        // click.
        m_pressed = inside;
        m_pressPosition = event->position().toPoint();
        update();
    } else if (event->button() == Qt::RightButton && inside) {
        // A right click is reported at press time, with the pointer's screen position.
        emit rightClicked(m_id, event->globalPosition().toPoint());
    }
}

void ThumbnailItem::mouseReleaseEvent(QMouseEvent* event) {
    // Releases of other buttons, or of a left press that did not begin inside, are passed on to
    // the parent.
    if (event->button() != Qt::LeftButton || !m_pressed) return event->ignore();
    m_pressed = false;
    update();
    // Releasing outside the box cancels the click; Interactive is checked again because the item
    // may have lost its picture or file meanwhile.
    if (!rect().contains(event->position().toPoint()) || !Interactive()) return;
    // Id and file are copied before the signal, so a slot that clears or reassigns the item cannot
    // change which file is opened.
    const int id = m_id;
    const QString path = File();
    emit leftClicked(id);
    if (m_openOnClick) QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

QMimeData* ThumbnailItem::DragData() const {
    const QString file = File();
    if (file.isEmpty()) return nullptr;
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(file)});
    return data;
}

void ThumbnailItem::mouseMoveEvent(QMouseEvent* event) {
    // A drag starts only on a drag-out item, with the press still held and moved at least the
    // platform's drag distance; anything less is an ordinary move.
    if (!m_pressed || !m_dragOut || !(event->buttons() & Qt::LeftButton) || !Interactive() ||
        (event->position().toPoint() - m_pressPosition).manhattanLength() <
            QApplication::startDragDistance()) {
        return QWidget::mouseMoveEvent(event);
    }
    // A drag is not a click: the file is not opened when it ends.
    m_pressed = false;
    update();
    // QDrag::exec blocks until the drop; the drag image is the picture shrunk to fit 64 x 64.
    auto* drag = new QDrag(this);
    drag->setMimeData(DragData());
    if (HasPicture())
        drag->setPixmap(QPixmap::fromImage(
            m_picture.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    drag->exec(Qt::CopyAction);
}

}  // namespace velmora
