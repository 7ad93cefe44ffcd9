/*
 * Checks the providers that hand images to QML and the filter that holds back shortcuts. A texture
 * factory reports its size and byte count without a window, so those figures are compared
 * directly, while the icon provider's factories are also judged by the pixels of their images. The
 * filter is called by hand with events built on the stack, so no event loop takes part.
 */
#include "gui/providers/EmbeddedShortcutFilter.h"
#include "gui/providers/TesselFileIconProvider.h"
#include "gui/providers/TesselTextureFactory.h"

#include <QFile>
#include <QKeyEvent>
#include <QShortcutEvent>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(TextureFactory, SizeAndByteCountFollowTheRequestedSize)
{
    const QImage image(10, 10, QImage::Format_ARGB32);
    // The count is 10 * 10 * 3 = 300, although the ARGB32 image itself holds four bytes a pixel,
    // so it can't be taken from the image's own byte count.
    EXPECT_EQ(TesselTextureFactory(image).textureByteCount(), 300) << "three bytes a pixel";
    EXPECT_EQ(TesselTextureFactory(image).textureSize(), QSize(10, 10));
    EXPECT_EQ(TesselTextureFactory(image, QSize(4, 2)).textureSize(), QSize(4, 2));
    EXPECT_EQ(TesselTextureFactory(image, QSize(4, 2)).textureByteCount(), 24);
    // One negative side makes the whole request count as not given: the usable 4 is dropped as
    // well and the image's 10 x 10 stands.
    EXPECT_EQ(TesselTextureFactory(image, QSize(4, -1)).textureSize(), QSize(10, 10)) << "both sides or none";
    EXPECT_EQ(TesselTextureFactory(image).createTexture(nullptr), nullptr);
}

TEST(FileIconProvider, IconsArePaintedCentredIntoTheRequestedSize)
{
    QTemporaryDir dir;
    TesselFileIconProvider provider;
    const QString file = dir.filePath("a.txt");
    // The temporary QFile closes at the end of the statement and leaves an empty file behind, so
    // the path names a file that exists.
    QFile(file).open(QIODevice::WriteOnly);
    QSize size;
    std::unique_ptr<QQuickTextureFactory> plain(provider.requestTexture(file, &size, QSize(-1, -1)));
    ASSERT_TRUE(plain) << "the style's file icon";
    EXPECT_EQ(size, QSize(64, 64));
    EXPECT_EQ(plain->textureSize(), QSize(64, 64));

    std::unique_ptr<QQuickTextureFactory> small(provider.requestTexture(file, &size, QSize(32, 32)));
    EXPECT_EQ(size, QSize(64, 64)) << "the provider still reports its own size";
    EXPECT_EQ(small->textureSize(), QSize(32, 32));

    std::unique_ptr<QQuickTextureFactory> wide(provider.requestTexture(file, &size, QSize(100, 50)));
    const QImage image = wide->image();
    ASSERT_EQ(image.size(), QSize(100, 50));
    // A square icon in a 100 x 50 image is at most 50 wide, so centred it lies within columns 25
    // to 74. Columns 0 and 99 must stay clear, and the loop below looks for paint in between.
    EXPECT_EQ(qAlpha(image.pixel(0, 25)), 0) << "beside the centred icon stays transparent";
    EXPECT_EQ(qAlpha(image.pixel(99, 25)), 0);
    bool painted = false;
    for (int x = 25; x < 75 && !painted; ++x)
        for (int y = 0; y < 50 && !painted; ++y)
            painted = qAlpha(image.pixel(x, y)) != 0;
    EXPECT_TRUE(painted);
}

// Another player's folder or a drive gone has no icon of its own here: it shows its kind.
TEST(FileIconProvider, APathNotOnThisPlayerGetsTheIconOfItsKind)
{
    QTemporaryDir dir;
    TesselFileIconProvider provider;
    const QString file = dir.filePath("a.txt");
    QFile(file).open(QIODevice::WriteOnly);
    const auto imageOf = [&](const QString& id) {
        std::unique_ptr<QQuickTextureFactory> texture(provider.requestTexture(id, nullptr, QSize(32, 32)));
        return texture ? texture->image() : QImage();
    };
    const QImage folder = imageOf(dir.path() + "/");
    const QImage plainFile = imageOf(file);
    ASSERT_FALSE(folder.isNull());
    ASSERT_FALSE(plainFile.isNull());
    // The two icons have to differ, or the comparisons below would pass whichever kind was chosen.
    ASSERT_NE(folder, plainFile);
    EXPECT_EQ(imageOf(dir.filePath("gone/")), folder) << "a trailing '/' names a folder";
    EXPECT_EQ(imageOf("/net:/player2/USB/"), folder);
    EXPECT_EQ(imageOf(dir.filePath("gone.mp3")), plainFile);
}

TEST(ShortcutFilter, OnlySearchAndFocusKeysPassWhileTheKeyboardIsHidden)
{
    EmbeddedShortcutFilter filter;
    QObject target;
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(filter.eventFilter(&target, &override));
    const struct
    {
        QKeySequence key;
        bool filtered;
    } rows[] = {
        {QKeySequence(QKeySequence::Find), false},
        {QKeySequence(Qt::Key_Tab), false},
        {QKeySequence(Qt::SHIFT | Qt::Key_Tab), false},
        {QKeySequence(Qt::CTRL | Qt::Key_Q), true},
        {QKeySequence(Qt::Key_Space), true},
    };
    for (const auto& row : rows) {
        // A Qt event filter returns true to swallow an event, so a filtered row means the shortcut
        // doesn't reach its target.
        QShortcutEvent shortcut(row.key, 1);
        EXPECT_EQ(filter.eventFilter(&target, &shortcut), row.filtered) << row.key.toString().toStdString();
    }
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier);
    EXPECT_FALSE(filter.eventFilter(&target, &press)) << "plain keys are not shortcuts";
}

} // namespace
