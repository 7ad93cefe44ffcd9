#pragma once

#include <QQuickAsyncImageProvider>
#include <QThreadPool>

#include <string>

// Fetches an artwork URL into its cache file unless the file is there. Callers fetching the
// same file wait for each other, so that it is written once; a failed fetch leaves no file.
// Blocks; any thread.
bool downloadImageToCache(const std::string& url, const std::string& localFile);

// Artwork of streaming tracks and lists for QML ("image://streaming/<escaped URL>"), loaded on
// a pool of its own through the image cache; a missing picture shows the placeholder.
class StreamingImageProvider : public QQuickAsyncImageProvider
{
public:
    StreamingImageProvider();
    ~StreamingImageProvider() override;

    QQuickImageResponse* requestImageResponse(const QString& id, const QSize& requestedSize) override;

    // The cache file of an artwork URL: the SHA-1 of the URL, ".png" or ".jpg" after its ending.
    static QString cacheFilePath(const QString& url);
    // Empties the artwork cache, or makes its folder; done at each GUI start.
    static void prepareCacheFolder();

private:
    QThreadPool m_pool;
};
