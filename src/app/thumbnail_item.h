#pragma once

#include <string>

#include <QFutureWatcher>
#include <QImage>
#include <QPixmap>
#include <QWidget>

class QMimeData;

namespace velmora {

// One image file shown fitted into a box: a page of an open document, a
// recent capture, a merge source. The file is decoded off the UI thread by
// the program's own image reader (so every format the program writes
// shows); until then, and for a file that cannot be read, the placeholder
// is shown. An item with an id reacts to the mouse: raised while hovered,
// sunken while pressed, and it reports left and right clicks with its id.
class ThumbnailItem : public QWidget {
    Q_OBJECT

public:
    enum ClickButton { kLeftClick = 1, kRightClick = 2 };

    // id -1: the item ignores the mouse.
    explicit ThumbnailItem(QWidget* parent, int id = -1);
    ~ThumbnailItem() override;

    // Starts decoding the file for the current box. False at once when the
    // path is empty or the box smaller than 1 x 1; otherwise loadFinished
    // reports the outcome. A later Load or Clear supersedes an earlier one.
    bool Load(const QString& path);
    void SetPlaceholder(const QPixmap& placeholder);
    // No picture, no path, no page number.
    void Clear();

    void SetId(int id) { m_id = id; }
    int Id() const { return m_id; }
    // -1 none; 0 or more shows the number index + 1.
    void SetPageIndex(int index);
    int PageIndex() const { return m_pageIndex; }
    void SetCaption(const QString& caption);
    void SetFramed(bool framed);
    void SetHeldSunken(bool sunken);
    // Whether a left click also opens the file in the desktop's viewer.
    void SetOpenOnClick(bool open) { m_openOnClick = open; }
    // Whether the file can be dragged out to other programs (a mail, a
    // form, a file manager) as the file itself.
    void SetDragOut(bool drag) { m_dragOut = drag; }
    // What a drag out carries: the file as a local URL, which desktops and
    // programs take as the file; null for an item without a file.
    QMimeData* DragData() const;

    QString Path() const { return m_path; }
    // The file the item stands for whether or not it has a picture (a PDF,
    // a video, a text): clicks open it and its menu acts on it.
    void SetFile(const QString& file) { m_file = file; }
    QString File() const { return m_file.isEmpty() ? m_path : m_file; }
    bool HasPicture() const { return !m_picture.isNull(); }
    const QImage& Picture() const { return m_picture; }
    bool IsLoading() const { return m_loading; }
    bool IsHovered() const { return m_hovered; }
    bool IsPressed() const { return m_pressed; }

    // Where a picture of the given size is drawn in the box: fitted with
    // its aspect kept, centred, one pixel clear of the box and the frame.
    static QRect FittedRect(QSize image, QRect box);

    // The thumbnail Load makes, for callers that decode and cache pictures
    // themselves (any thread): the file read by the program's own reader,
    // fitted into `box`, at `ratio` device pixels per pixel. Null when the
    // file cannot be read.
    static QImage DecodeThumbnail(const std::string& path, QRect box, qreal ratio);
    // Shows a picture decoded elsewhere for `path` at once; supersedes a
    // pending Load.
    void ShowPicture(const QString& path, const QImage& picture);

signals:
    void leftClicked(int id);
    void rightClicked(int id, const QPoint& globalPosition);
    void loadFinished(bool ok);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool Interactive() const {
        return m_id != -1 && ((HasPicture() && !m_path.isEmpty()) || !m_file.isEmpty());
    }
    void OnDecoded();
    void DrawDefaultPlaceholder(QPainter& painter) const;

    int m_id = -1;
    int m_pageIndex = -1;
    QString m_path;
    QString m_file;
    QString m_caption;
    QImage m_picture;
    QPixmap m_placeholder;
    bool m_hovered = false;
    bool m_pressed = false;
    bool m_framed = false;
    bool m_heldSunken = false;
    bool m_openOnClick = true;
    bool m_dragOut = false;
    QPoint m_pressPosition;
    bool m_loading = false;
    QString m_pendingPath;
    QFutureWatcher<QImage> m_decoder;
};

}  // namespace velmora
