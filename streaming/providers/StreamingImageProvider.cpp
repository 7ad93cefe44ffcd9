/*
 * Downloads artwork into files named by a hash of the URL and gives QML the decoded pictures. A
 * request starts a response object on the thread pool; its run() fetches or finds the file, loads
 * and scales it, stores the image and then announces the end, after which textureFactory() can
 * hand it over. Downloads of one file take turns through a table of locks, while different files
 * load side by side.
 */
#include "streaming/providers/StreamingImageProvider.h"

#include "streaming/http/HTTPRequest.h"
#include "streaming/providers/StreamingCache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMetaObject>
#include <QQuickTextureFactory>
#include <QRunnable>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>

namespace {

// Guards the table alone and is held briefly; the lock of the single file is the one held during a
// download.
std::mutex lockTableMutex;
// By cache file: a job and a screen asking for the same picture share its lock.
std::map<std::string, std::shared_ptr<std::mutex>> fileLocks;

} // namespace

bool downloadImageToCache(const std::string& url, const std::string& localFile)
{
    std::shared_ptr<std::mutex> fileLock;
    {
        std::lock_guard<std::mutex> table(lockTableMutex);
        auto& entry = fileLocks[localFile];
        if (!entry)
            entry = std::make_shared<std::mutex>();
        // The copy keeps the mutex alive even when another thread erases the entry.
        fileLock = entry;
    }
    bool fetched;
    {
        std::lock_guard<std::mutex> lock(*fileLock);
        // Checked under the file's lock: a caller that waited finds the file its predecessor wrote
        // and does not fetch it again.
        if (QFile::exists(QString::fromStdString(localFile)))
            return true;
        const auto request = Streaming::makeRequest({});
        request->setOutputPath(localFile);
        request->prepare(false, url, "GET");
        fetched = request->perform();
        // A partial file would pass the existence check above and be taken for the finished
        // picture by later calls.
        if (!fetched)
            QFile::remove(QString::fromStdString(localFile));
    }
    if (!fetched) {
        std::lock_guard<std::mutex> table(lockTableMutex);
        fileLocks.erase(localFile);
    }
    return fetched;
}

namespace {

class StreamingImageProviderResponse : public QQuickImageResponse, public QRunnable
{
public:
    StreamingImageProviderResponse(const QString& id, const QSize& requestedSize)
        : m_url(QUrl::fromPercentEncoding(id.toUtf8())), m_requestedSize(requestedSize)
    {
        // The pool would otherwise delete the object after run(), while the QML engine, which owns
        // the response, still needs it for the signal and the texture.
        setAutoDelete(false);
    }

    QQuickTextureFactory* textureFactory() const override
    {
        return QQuickTextureFactory::textureFactoryForImage(m_image);
    }

    void run() override
    {
        // Whatever happens, QML must hear that the request ended; the signal is posted to the
        // response's own thread, so it comes after the requester has connected to it.
        struct Finish
        {
            // The destructor runs when run() is left, after m_image has been assigned, so a
            // listener finds the picture in place.
            StreamingImageProviderResponse* response;
            ~Finish()
            {
                QMetaObject::invokeMethod(
                    response, [r = response] { emit r->finished(); }, Qt::QueuedConnection);
            }
        } finish{this};
        const QString file = StreamingImageProvider::cacheFilePath(m_url);
        const QString source = downloadImageToCache(m_url.toStdString(), file.toStdString())
                                   ? file
                                   : QStringLiteral(":/AlbumArtPlaceholder.png");
        QImage image;
        // A file that is there but cannot be decoded ends here too, and gives a transparent
        // picture instead of the placeholder. Each open dimension becomes 48: a request of 100 x 0
        // gives 100 x 48.
        if (!image.load(source)) {
            const QSize size(m_requestedSize.width() < 1 ? 48 : m_requestedSize.width(),
                             m_requestedSize.height() < 1 ? 48 : m_requestedSize.height());
            image = QImage(size, QImage::Format_ARGB32);
            image.fill(Qt::transparent);
        } else {
            const QSize wanted = scaledSize(image.size());
            if (wanted != image.size())
                image = image.scaled(wanted, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        }
        m_image = image;
    }

private:
    // The requested size, where QML gave one. A dimension of 0 is one QML left open: it follows
    // the other in proportion, and never shrinks the picture to nothing.
    QSize scaledSize(const QSize& own) const
    {
        const int width = m_requestedSize.width();
        const int height = m_requestedSize.height();
        // An unset QSize is -1 x -1, which keeps the picture's own size. An empty picture leaves
        // here as well, before the divisions below.
        if (width < 0 || height < 0 || (width == 0 && height == 0) || own.isEmpty())
            return own;
        // Both dimensions are taken as they are, without regard to proportion: 600 x 400 asked for
        // as 100 x 100 is squeezed.
        if (width > 0 && height > 0)
            return m_requestedSize;
        // A picture of 600 x 400 with a requested width of 300 becomes 300 x 200. One of 1000 x 1
        // at width 100 would round to height 0, so it gets 1.
        if (width > 0)
            return QSize(width, std::max(1, int(std::lround(double(own.height()) * width / own.width()))));
        return QSize(std::max(1, int(std::lround(double(own.width()) * height / own.height()))), height);
    }

    QString m_url;
    QSize m_requestedSize;
    QImage m_image;
};

} // namespace

StreamingImageProvider::StreamingImageProvider() = default;

StreamingImageProvider::~StreamingImageProvider()
{
    // Blocks until the queued and running jobs have ended, so that no run() outlives the provider.
    m_pool.waitForDone();
}

QQuickImageResponse* StreamingImageProvider::requestImageResponse(const QString& id,
                                                                  const QSize& requestedSize)
{
    auto* response = new StreamingImageProviderResponse(id, requestedSize);
    m_pool.start(response);
    return response;
}

QString StreamingImageProvider::cacheFilePath(const QString& url)
{
    // Only the very end of the URL counts, and case matters: "a.png?x=1" and "a.PNG" both get
    // ".jpg".
    const QString extension =
        url.endsWith(QLatin1String("png")) ? QStringLiteral(".png") : QStringLiteral(".jpg");
    // The hex digest has a fixed length and holds no slash or other character that a file name
    // could not take.
    const QByteArray hash = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QString::fromStdString(streamingImagesPath()) + QLatin1Char('/') + QString::fromLatin1(hash) +
           extension;
}

void StreamingImageProvider::prepareCacheFolder()
{
    const QString path = QString::fromStdString(streamingImagesPath());
    QDir folder(path);
    if (!folder.exists()) {
        QDir().mkpath(path);
        return;
    }
    // Only files go; subfolders stay. No file lock is taken here, so this belongs before the first
    // download.
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
        folder.remove(name);
}
