/*
 * Decodes image-file thumbnails on the Qt thread pool and keeps the most recently used ones.
 * Request fills a queue of paths, StartNext keeps at most kParallel decodes running with one
 * QFutureWatcher per path, and OnDecoded stores the result, evicts the oldest pictures beyond
 * capacity, emits ready and starts the next. Find serves cached pictures and marks them recent;
 * m_pictures and m_recent hold the same paths.
 */
#include "app/thumbnail_cache.h"

#include <algorithm>

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include "app/thumbnail_item.h"

namespace velmora {

CThumbnailCache::CThumbnailCache(QObject* parent, QRect box, qreal devicePixelRatio, int capacity)
    : QObject(parent), m_box(box), m_ratio(devicePixelRatio), m_capacity(std::max(capacity, 1)) {}

CThumbnailCache::~CThumbnailCache() {
    // Running decodes hold no reference to the cache; wait for them so no
    // pool thread outlives the files' owner.
    for (auto& [path, watcher] : m_running) {
        watcher->disconnect(this);
        watcher->waitForFinished();
    }
}

std::optional<QImage> CThumbnailCache::Find(const QString& path) {
    const auto found = m_pictures.find(path);
    if (found == m_pictures.end()) return std::nullopt;
    // Moving the path to the front marks it used, so eviction, which takes from the back, spares
    // it.
    m_recent.remove(path);
    m_recent.push_front(path);
    return found->second;
}

void CThumbnailCache::Request(const QStringList& paths) {
    // Only the latest list waits: paths queued by earlier requests are dropped, while decodes
    // already running carry on.
    m_waiting.clear();
    for (const QString& path : paths) {
        if (path.isEmpty() || m_pictures.count(path) != 0 || m_running.count(path) != 0) continue;
        if (!m_waiting.contains(path)) m_waiting.append(path);
    }
    StartNext();
}

void CThumbnailCache::Forget(const QString& path) {
    m_pictures.erase(path);
    m_recent.remove(path);
    m_waiting.removeAll(path);
}

void CThumbnailCache::StartNext() {
    while (static_cast<int>(m_running.size()) < kParallel && !m_waiting.isEmpty()) {
        const QString path = m_waiting.takeFirst();
        auto* watcher = new QFutureWatcher<QImage>(this);
        connect(watcher, &QFutureWatcher<QImage>::finished, this,
                [this, path, watcher] { OnDecoded(path, watcher->result()); });
        watcher->setFuture(
            QtConcurrent::run(ThumbnailItem::DecodeThumbnail, path.toStdString(), m_box, m_ratio));
        m_running.emplace(path, watcher);
    }
}

void CThumbnailCache::OnDecoded(const QString& path, const QImage& picture) {
    // The watcher is deleted later: this runs inside its signal.
    if (const auto found = m_running.find(path); found != m_running.end()) {
        found->second->deleteLater();
        m_running.erase(found);
    }
    // A null picture for an unreadable file is stored too, so Find reports it as ready and Request
    // skips the file from then on.
    m_pictures[path] = picture;
    m_recent.remove(path);
    m_recent.push_front(path);
    while (static_cast<int>(m_recent.size()) > m_capacity) {
        m_pictures.erase(m_recent.back());
        m_recent.pop_back();
    }
    emit ready(path);
    StartNext();
}

}  // namespace velmora
