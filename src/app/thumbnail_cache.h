#pragma once

#include <list>
#include <map>
#include <optional>

#include <QFutureWatcher>
#include <QImage>
#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>

namespace velmora {

// Thumbnails of image files for one box size, decoded on the thread pool
// and kept (the most recently used ones), so a window paging through a long
// document shows pages it has seen or prefetched at once instead of reading
// full-size camera pages again on every step.
class CThumbnailCache : public QObject {
    Q_OBJECT

public:
    CThumbnailCache(QObject* parent, QRect box, qreal devicePixelRatio, int capacity = 64);
    ~CThumbnailCache() override;

    // The thumbnail when it is ready: a null image for a file that cannot be
    // read; nullopt while it is not decoded yet.
    std::optional<QImage> Find(const QString& path);
    // Asks for the files in order of urgency (the first ones are decoded
    // first); files already cached or on the way are skipped. Earlier
    // requests still waiting are dropped for these.
    void Request(const QStringList& paths);
    // A file changed or went away.
    void Forget(const QString& path);
    // Files decoded and kept (for tests).
    int CachedCount() const { return static_cast<int>(m_pictures.size()); }

signals:
    void ready(const QString& path);

private:
    void StartNext();
    void OnDecoded(const QString& path, const QImage& picture);

    QRect m_box;
    qreal m_ratio;
    int m_capacity;
    std::map<QString, QImage> m_pictures;
    std::list<QString> m_recent;                           // most recently used first
    QStringList m_waiting;                                 // requested, not started
    std::map<QString, QFutureWatcher<QImage>*> m_running;  // children of the cache
    static constexpr int kParallel = 2;
};

}  // namespace velmora
