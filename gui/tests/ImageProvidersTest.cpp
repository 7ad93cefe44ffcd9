// Album art by universal track id and streaming artwork through the cache folder.
#include "Librarian/tests/LibrarianTestSupport.h"
#include "gui/tests/GuiTestSupport.h"

#include "gui/providers/TesselImageProvider.h"
#include "streaming/providers/StreamingCache.h"
#include "streaming/providers/StreamingImageProvider.h"
#include "streaming/tests/LoopbackHttpServer.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QQuickTextureFactory>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Left empty because the base class brings the test library and the m_librarian pointer handed to
// the provider.
class AlbumArt : public testsupport::LibraryTest
{
};

TEST_F(AlbumArt, UnknownTracksShowBlackAtTheRequestedSizeAndNoLibraryShowsNothing)
{
    // A provider without a library answers with no factory at all, whereas one with a library
    // answers an unknown track with a black picture.
    TesselImageProvider none(nullptr);
    // A negative size that no picture can have, so a write by the provider through the pointer
    // would show in the later comparisons.
    QSize size(-7, -7);
    EXPECT_EQ(none.requestTexture(QStringLiteral("12"), &size, QSize(40, 30)), nullptr);
    EXPECT_EQ(size, QSize(-7, -7));

    TesselImageProvider provider(m_librarian);
    // Ids with a suffix, with too many parts or with no number at all must end in the same black
    // picture as a well-formed id the library does not know.
    for (const char* id : {"12", "12/cover", "1/2/3", "not a number"}) {
        SCOPED_TRACE(id);
        std::unique_ptr<QQuickTextureFactory> factory(
            provider.requestTexture(QString::fromLatin1(id), &size, QSize(40, 30)));
        ASSERT_NE(factory, nullptr);
        const QImage image = factory->image();
        EXPECT_EQ(image.size(), QSize(40, 30));
        // The pixel in the middle of the 40x30 picture.
        EXPECT_EQ(image.pixel(20, 15), qRgb(0, 0, 0));
        EXPECT_EQ(size, QSize(-7, -7)) << "the black picture sets no size";
    }
    // QSize(-1, -1) is Qt's invalid size, meaning that no size was asked for. The factory then
    // still exists but holds a null image, so a caller has to check the image as well as the
    // pointer.
    std::unique_ptr<QQuickTextureFactory> unsized(
        provider.requestTexture(QStringLiteral("3"), &size, QSize(-1, -1)));
    ASSERT_NE(unsized, nullptr);
    EXPECT_TRUE(unsized->image().isNull());
}

// Runs one asynchronous request to its end and returns the picture, or a null image if there is no
// factory. The URL is percent-encoded as a whole, so its colon, slashes and spaces travel inside a
// single image id.
QImage load(StreamingImageProvider& provider, const QString& url, const QSize& requested)
{
    std::unique_ptr<QQuickImageResponse> response(
        provider.requestImageResponse(QString::fromUtf8(QUrl::toPercentEncoding(url)), requested));
    // The spy counts only what is emitted after this line, so the helper relies on the response
    // finishing later and not inside requestImageResponse().
    QSignalSpy finished(response.get(), &QQuickImageResponse::finished);
    // Polled: a quit left queued by another test would end a nested event loop early.
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished.count() > 0; }, 5000));
    // The factory is asked for only after the wait, since the response has its result by the time
    // it emits finished. The image is taken before the locals are destroyed, so it outlives the
    // response.
    std::unique_ptr<QQuickTextureFactory> factory(response->textureFactory());
    return factory ? factory->image() : QImage();
}

TEST(StreamingArtwork, CachedPicturesAreShownScaledAndMissingOnesTransparent)
{
    // Declared first so that the cache path is worked out under the temporary folder, and
    // destroyed last so that the variable stays set while the provider lives.
    guitest::SysRoot root;
    StreamingImageProvider::prepareCacheFolder();
    const QString images = QString::fromStdString(streamingImagesPath());
    EXPECT_TRUE(images.startsWith(QString::fromLocal8Bit(qgetenv("QM25_SYSROOT")))) << images.toStdString();
    ASSERT_TRUE(QDir(images).exists());

    // The space in the name checks that the id is decoded back to the same URL, since otherwise
    // the cached file would not be found.
    const QString url = QStringLiteral("https://art.example/cover 1.png");
    const QString file = StreamingImageProvider::cacheFilePath(url);
    EXPECT_TRUE(file.endsWith(QLatin1String(".png")));
    // The upper-case ending is not taken for a PNG: a.PNG gets a name ending in .jpg.
    EXPECT_TRUE(
        StreamingImageProvider::cacheFilePath(QStringLiteral("https://art.example/a.PNG")).endsWith(".jpg"));
    QImage picture(20, 10, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    // Saving under the name the provider computes puts the picture in the cache by hand, so the
    // loads below need no network.
    ASSERT_TRUE(picture.save(file));

    StreamingImageProvider provider;
    // The picture is 2:1 and the request 4:3, so a result of exactly 8x6 shows that it was
    // stretched and not fitted.
    const QImage scaled = load(provider, url, QSize(8, 6));
    EXPECT_EQ(scaled.size(), QSize(8, 6)) << "aspect ratio ignored";
    EXPECT_EQ(QColor(scaled.pixel(4, 3)), QColor(Qt::red));
    EXPECT_EQ(load(provider, url, QSize(-1, -1)).size(), QSize(20, 10));
    // A size QML leaves open in one dimension follows the other in proportion; the picture
    // never scales to nothing.
    for (const auto& [requested, shown] : std::vector<std::pair<QSize, QSize>>{
             {QSize(40, 0), QSize(40, 20)}, {QSize(0, 5), QSize(10, 5)}, {QSize(0, 0), QSize(20, 10)}}) {
        // With the 20x10 picture, 40x0 doubles the width and so the height to 20, 0x5 halves both
        // to 10x5, and 0x0 gives no scale and keeps the picture's own size.
        const QImage image = load(provider, url, requested);
        EXPECT_EQ(image.size(), shown) << requested.width() << "x" << requested.height();
        EXPECT_EQ(QColor(image.pixel(image.width() / 2, image.height() / 2)), QColor(Qt::red));
    }

    // Nothing was saved for this URL, and .example is a reserved domain, so the provider falls
    // back to its placeholder, which is 48x48 when the request names no size.
    const QImage missing = load(provider, QStringLiteral("https://art.example/none.jpg"), QSize(-1, -1));
    EXPECT_EQ(missing.size(), QSize(48, 48));
    EXPECT_EQ(qAlpha(missing.pixel(0, 0)), 0);

    // Each GUI start empties the cache.
    StreamingImageProvider::prepareCacheFolder();
    EXPECT_FALSE(QFile::exists(file));
}

// Artwork not in the cache is fetched once into it; a picture the service does not give shows
// the placeholder and leaves nothing behind.
TEST(StreamingArtwork, MissingPicturesAreFetchedOnceAndFailuresLeaveNoFile)
{
    guitest::SysRoot root;
    // Keeps a proxy set in the environment from taking the requests meant for the loopback server.
    qputenv("NO_PROXY", "127.0.0.1,localhost");
    StreamingImageProvider::prepareCacheFolder();
    QImage picture(30, 20, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    // Encoding into memory gives the server the bytes of a real PNG, so the provider has to decode
    // what it downloaded.
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG"));
    LoopbackHttpServer service;
    service.route("/art/cover.png", {200, "OK", {"Content-Type: image/png"}, png.toStdString()});
    service.route("/art/gone.png", {404, "Not Found", {}, "no such picture"});

    StreamingImageProvider provider;
    const QString url = QString::fromStdString(service.url("/art/cover.png"));
    const QImage first = load(provider, url, QSize(-1, -1));
    EXPECT_EQ(first.size(), QSize(30, 20));
    EXPECT_EQ(QColor(first.pixel(2, 2)), QColor(Qt::blue));
    EXPECT_TRUE(QFile::exists(StreamingImageProvider::cacheFilePath(url)));
    // The second load asks for another size, which shows that the cached file serves different
    // sizes and is scaled on loading.
    EXPECT_EQ(load(provider, url, QSize(6, 4)).size(), QSize(6, 4));
    // One recorded request for two loads proves that the second came from the cache. It is checked
    // before the failing URL adds a request of its own.
    EXPECT_EQ(service.recorded().size(), 1u);

    const QString gone = QString::fromStdString(service.url("/art/gone.png"));
    // The placeholder takes the requested 12x12 here, not the 48x48 it has without a size.
    const QImage placeholder = load(provider, gone, QSize(12, 12));
    EXPECT_EQ(placeholder.size(), QSize(12, 12));
    EXPECT_FALSE(QFile::exists(StreamingImageProvider::cacheFilePath(gone)));
    // Counting the folder catches a leftover under some other name as well; the one file is the
    // cover fetched above.
    EXPECT_EQ(QDir(QString::fromStdString(streamingImagesPath())).entryList(QDir::Files).size(), 1);
}

} // namespace
