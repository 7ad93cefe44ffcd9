/*
 * Drives the painter through a small canvas and checks the exact bytes or text its conversions
 * give. Most tests light known pixels on a black canvas, then compare the hex text, the packed
 * bytes or the upload messages with values worked out by hand. The longer uploads are checked by
 * unpacking them again with a decoder kept in the tests, so that packing is compared with
 * independent code. The last test reaches the painter through QML, where calls go by method name
 * and argument type.
 */
#include "assignments/tests/MidiScriptTestSupport.h"

#include "assignments/ImagePainter.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using veyAssignments::Graphics::ImagePainter;

namespace {

// A painter of the given size and format, cleared to black.
struct Canvas
{
    // The canvas starts black, so a pixel reads as lit only where a test has drawn on it.
    Canvas(int width, int height, ImagePainter::Format format)
    {
        // Size and format are set before begin(), and clear() comes after it. A test that resizes
        // the canvas has to call begin() again in the same way.
        painter.setWidth(width);
        painter.setHeight(height);
        painter.setFormat(format);
        painter.begin();
        painter.clear(Qt::black);
    }
    void light(int x, int y, int w = 1, int h = 1, QColor color = Qt::white)
    {
        painter.fillRect(x, y, w, h, color);
    }
    ImagePainter painter;
};

// Takes int because values such as 0xF0 do not fit a signed char, and a braced list of char would
// reject them as narrowing.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// Undoes the 7-bit packing: the stream of 7-bit bytes back to 8-bit bytes.
QByteArray from7Bit(const QByteArray& packed, int size)
{
    // Bits enter acc at the low end, and a byte leaves from the top as soon as eight are waiting.
    // For 0x40 0x00 there are 14 bits after the second byte; the upper eight give 0x80, and the
    // six left over are padding that never fills a byte.
    QByteArray out;
    quint32 acc = 0;
    int bits = 0;
    for (char c : packed) {
        acc = (acc << 7) | (uchar(c) & 0x7F);
        bits += 7;
        if (bits >= 8) {
            bits -= 8;
            out.append(char((acc >> bits) & 0xFF));
            // Keeps just the bits not yet output, so that old ones cannot pile up in acc over a
            // long stream.
            acc &= (1u << bits) - 1;
        }
    }
    return out.left(size);
}

} // namespace

// Each row lights one rectangle and converts another, so that clipping, padding and bit order show
// up separately in the text.
TEST(ImagePainterTest, HexTextOfEachMonochromeFormat)
{
    struct Case
    {
        const char* name;
        ImagePainter::Format format;
        int canvasWidth, canvasHeight;
        QRect lit;
        QRect asked;
        const char* text;
    };
    // In ONE_BIT_SYSEX the pixels form one bit stream, row after row, cut into groups of seven
    // with the first pixel highest. Two rows of four with the fifth pixel lit give 0000100 0,
    // padded to 04 00. Clipping at x = 5 of 8 leaves three pixels, 1110000 or 70. TR56_DISPLAY
    // turns a column of eight into a byte, bottom row highest, before the 7-bit split: a lit
    // bottom row gives 0x80 per column, and the set bit moves one place right in each group.
    // TR56_4BIT_DISPLAY sends two nibbles per column, lower half first.
    const Case cases[] = {
        {"seven lit pixels", ImagePainter::ONE_BIT_SYSEX, 8, 1, {0, 0, 8, 1}, {0, 0, 7, 1}, "7F"},
        {"eight lit pixels pad the last group",
         ImagePainter::ONE_BIT_SYSEX,
         8,
         1,
         {0, 0, 8, 1},
         {0, 0, 8, 1},
         "7F 40"},
        {"rows run on", ImagePainter::ONE_BIT_SYSEX, 4, 2, {0, 1, 1, 1}, {0, 0, 4, 2}, "04 00"},
        {"clipped to the canvas", ImagePainter::ONE_BIT_SYSEX, 8, 1, {0, 0, 8, 1}, {5, 0, 100, 100}, "70"},
        {"negative origin starts at 0",
         ImagePainter::ONE_BIT_SYSEX,
         8,
         1,
         {0, 0, 1, 1},
         {-3, -3, 7, 1},
         "40"},
        {"fully outside", ImagePainter::ONE_BIT_SYSEX, 8, 1, {0, 0, 8, 1}, {8, 0, 4, 1}, ""},
        {"empty", ImagePainter::ONE_BIT_SYSEX, 8, 1, {0, 0, 8, 1}, {0, 0, 0, 1}, ""},
        {"pages bottom row first",
         ImagePainter::TR56_DISPLAY,
         8,
         8,
         {0, 7, 8, 1},
         {0, 0, 8, 8},
         "40 20 10 08 04 02 01 00 40 00"},
        {"4-bit bottom-left",
         ImagePainter::TR56_4BIT_DISPLAY,
         8,
         8,
         {0, 7, 1, 1},
         {0, 0, 8, 8},
         "08 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {"4-bit short height pads unlit",
         ImagePainter::TR56_4BIT_DISPLAY,
         2,
         4,
         {0, 0, 2, 4},
         {0, 0, 2, 4},
         "00 0F 00 0F"},
        {"bit format short height pads unlit",
         ImagePainter::TR56_DISPLAY,
         1,
         4,
         {0, 0, 1, 4},
         {0, 0, 1, 4},
         "07 40"},
        {"the wheel display has no text",
         ImagePainter::KB90_CENTER_WHEEL_DISPLAY,
         8,
         8,
         {0, 0, 8, 8},
         {0, 0, 8, 8},
         ""},
    };
    // Rows missing below a short canvas count as unlit. With four lit rows the column byte is
    // 00001111, which packs to 07 40; as nibbles it is 00 0F.
    for (const Case& c : cases) {
        Canvas canvas(c.canvasWidth, c.canvasHeight, c.format);
        canvas.light(c.lit.x(), c.lit.y(), c.lit.width(), c.lit.height());
        EXPECT_EQ(canvas.painter.imageToString(c.asked.x(), c.asked.y(), c.asked.width(), c.asked.height()),
                  QString::fromLatin1(c.text))
            << c.name;
    }
}

// The threshold is exclusive and one channel is enough to pass it: grey 64 stays dark, while 65 in
// red or in blue alone is lit. The four pixels give 0110, padded to 0110000, which is 0x30.
TEST(ImagePainterTest, LitMeansAnyColourAbove64)
{
    Canvas canvas(4, 1, ImagePainter::ONE_BIT_SYSEX);
    canvas.light(0, 0, 1, 1, QColor(64, 64, 64));
    canvas.light(1, 0, 1, 1, QColor(65, 0, 0));
    canvas.light(2, 0, 1, 1, QColor(0, 0, 65));
    canvas.light(3, 0, 1, 1, QColor(0, 0, 0, 0));
    EXPECT_EQ(canvas.painter.imageToString(0, 0, 4, 1), QStringLiteral("30"));
}

// A conversion must not end or reset the drawing: the second text is 1000001, so the pixel lit
// before the first conversion is still there.
TEST(ImagePainterTest, DrawingAfterAConversionContinuesOnTheSameCanvasAndSizeChangesTakeEffect)
{
    Canvas canvas(7, 1, ImagePainter::ONE_BIT_SYSEX);
    canvas.light(0, 0);
    EXPECT_EQ(canvas.painter.imageToString(0, 0, 7, 1), QStringLiteral("40"));
    canvas.light(6, 0);
    EXPECT_EQ(canvas.painter.imageToString(0, 0, 7, 1), QStringLiteral("41"));

    // The new width is followed by begin() and a fresh clear(), and the text then covers 14
    // pixels, two full groups.
    canvas.painter.setWidth(14);
    canvas.painter.begin();
    canvas.painter.clear(Qt::white);
    EXPECT_EQ(canvas.painter.canvas().width(), 14);
    EXPECT_EQ(canvas.painter.imageToString(0, 0, 14, 1), QStringLiteral("7F 7F"));
}

TEST(ImagePainterTest, SevenBitPacking)
{
    // Seven bytes are 56 bits, exactly eight groups, so no padding group may follow.
    EXPECT_EQ(ImagePainter::to7Bit(QByteArray(7, char(0xFF))), QByteArray(8, char(0x7F)));
    EXPECT_EQ(ImagePainter::to7Bit(bytes({0x80})), bytes({0x40, 0x00}));
    // The bits 00000001 00000010 regroup as 0000000 1000000 10, and the last group is filled with
    // zeros to 0x40.
    EXPECT_EQ(ImagePainter::to7Bit(bytes({0x01, 0x02})), bytes({0x00, 0x40, 0x40}));
    EXPECT_TRUE(ImagePainter::to7Bit(QByteArray()).isEmpty());
    QByteArray data;
    for (int i = 0; i < 1000; ++i)
        data.append(char(i * 37));
    const QByteArray packed = ImagePainter::to7Bit(data);
    // Rounds 8000 / 7 up: 1143 groups, the last one partly padding.
    EXPECT_EQ(packed.size(), (8 * 1000 + 6) / 7);
    EXPECT_EQ(from7Bit(packed, data.size()), data);
}

TEST(ImagePainterTest, UploadMessagesSliceThePngAndEndWithItsSum)
{
    const QByteArray oneSlice(ImagePainter::PngSliceSize, char(1));
    QByteArrayList messages = ImagePainter::pngUploadMessages(oneSlice, 5, 0x22, 0x11);
    ASSERT_EQ(messages.size(), 3);
    // After the fixed start come the fourth argument and then the third, the command 0x0C, a
    // two-byte length of 3 and the PNG size in three 7-bit bytes: 0x6D * 128 + 0x30 = 14000.
    EXPECT_EQ(messages[0],
              bytes({0xF0, 0x00, 0x02, 0x0B, 0x11, 0x22, 0x0C, 0x00, 0x03, 0x00, 0x6D, 0x30, 0xF7}));

    // Bytes that sum to 0x12AB, the last one alone in the second slice.
    QByteArray twoSlices(ImagePainter::PngSliceSize + 1, char(0));
    // 18 * 0xFF is 0x11EE; adding 0xAB and 0x12 gives 0x12AB. The sum needs bytes from both
    // slices, so one taken over a single slice would not match.
    for (int i = 0; i < 18; ++i)
        twoSlices[i] = char(0xFF);
    twoSlices[18] = char(0xAB);
    twoSlices[ImagePainter::PngSliceSize] = char(0x12);
    messages = ImagePainter::pngUploadMessages(twoSlices, 9, 0x22, 0x11);
    ASSERT_EQ(messages.size(), 4);
    const QByteArray second = messages[2];
    EXPECT_EQ(second.mid(6, 6), bytes({0x0D, 0x00, 0x05, 0x00, 0x6D, 0x30}))
        << "payload length 2 + 3, then the offset 14000";
    EXPECT_EQ(second.mid(12, 2), bytes({0x09, 0x00})) << "0x12 in 7-bit form";
    // The payload of nine is the second argument, here 9, and the sum as eight nibbles, highest
    // first: 0 0 0 0 1 2 A B.
    EXPECT_EQ(messages[3], bytes({0xF0, 0x00, 0x02, 0x0B, 0x11, 0x22, 0x0E, 0x00, 0x09, 9, 0, 0, 0, 0, 1, 2,
                                  0x0A, 0x0B, 0xF7}));

    const QByteArray first = messages[1];
    // Lengths are 14-bit, high part first. A full slice packs to 16000 bytes, and the three offset
    // bytes make 16003, still below the limit of 16383.
    const int payloadLength = (uchar(first[7]) << 7) | uchar(first[8]);
    EXPECT_EQ(payloadLength, (8 * ImagePainter::PngSliceSize + 6) / 7 + 3);
    // Nine bytes stand before the payload and the closing 0xF7 after it.
    EXPECT_EQ(first.size(), payloadLength + 10);
    EXPECT_EQ(from7Bit(first.mid(12, payloadLength - 3), ImagePainter::PngSliceSize),
              twoSlices.left(ImagePainter::PngSliceSize));

    // The largest accepted PNG takes 19 slices between the begin and end messages; one byte more
    // yields no messages at all.
    EXPECT_EQ(ImagePainter::pngUploadMessages(QByteArray(ImagePainter::MaxPngSize, 0), 0, 0, 0).size(), 21);
    EXPECT_TRUE(
        ImagePainter::pngUploadMessages(QByteArray(ImagePainter::MaxPngSize + 1, 0), 0, 0, 0).isEmpty());
}

TEST(ImagePainterTest, WheelDisplayUploadCarriesTheCanvasAsPng)
{
    Canvas canvas(40, 30, ImagePainter::KB90_CENTER_WHEEL_DISPLAY);
    canvas.light(3, 4, 5, 6, QColor(200, 10, 20));
    const QByteArrayList messages = canvas.painter.imageToByteArrays(1, 2, 3);
    ASSERT_GE(messages.size(), 3);
    const QByteArray& begin = messages.front();
    // The size announced in the begin message is the reference for the reassembly below.
    const int size = (uchar(begin[9]) << 14) | (uchar(begin[10]) << 7) | uchar(begin[11]);
    QByteArray png;
    // Skips the begin and end messages. The packed data starts at index 12, behind the three
    // offset bytes that the length also counts, and the last slice is cut to what is still missing
    // from the announced size.
    for (int i = 1; i + 1 < messages.size(); ++i) {
        const QByteArray& m = messages[i];
        const int length = (uchar(m[7]) << 7) | uchar(m[8]);
        png += from7Bit(m.mid(12, length - 3), std::min(ImagePainter::PngSliceSize, size - png.size()));
    }
    ASSERT_EQ(png.size(), size);
    const QImage decoded = QImage::fromData(png, "PNG");
    ASSERT_EQ(decoded.size(), QSize(40, 30));
    EXPECT_EQ(decoded.pixelColor(5, 5), QColor(200, 10, 20));
    EXPECT_EQ(decoded.pixelColor(0, 0), QColor(Qt::black));

    // Other formats have no upload messages, so the same canvas gives an empty list after the
    // switch.
    canvas.painter.setFormat(ImagePainter::ONE_BIT_SYSEX);
    EXPECT_TRUE(canvas.painter.imageToByteArrays(1, 2, 3).isEmpty());
}

TEST(ImagePainterTest, DrawByteArrayDrawsDecodableImagesOnly)
{
    QImage red(4, 4, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(red.save(&buffer, "PNG"));

    Canvas canvas(16, 16, ImagePainter::ONE_BIT_SYSEX);
    EXPECT_FALSE(canvas.painter.drawByteArray(QByteArray("not an image"), 0, 0, 8, 8));
    // The PNG itself is valid here, so these two calls can fail only on their target size.
    EXPECT_FALSE(canvas.painter.drawByteArray(png, 0, 0, 0, 8)) << "no area, no division by zero";
    EXPECT_FALSE(canvas.painter.drawByteArray(png, 0, 0, 8, -1));
    // The text is dropped; the call puts a conversion between the drawing and the read of
    // canvas().
    canvas.painter.imageToString(0, 0, 1, 1);
    EXPECT_EQ(canvas.painter.canvas().pixelColor(4, 4), QColor(Qt::black)) << "nothing drawn";

    EXPECT_TRUE(canvas.painter.drawByteArray(png, 2, 2, 8, 8));
    canvas.painter.imageToString(0, 0, 1, 1);
    // The target covers pixels 2 to 9 in both directions, so (5, 5) lies inside it and (12, 12)
    // outside.
    EXPECT_EQ(canvas.painter.canvas().pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(canvas.painter.canvas().pixelColor(12, 12), QColor(Qt::black));
}

TEST(ImagePainterTest, HoleAndTriangleAndSaveToDisk)
{
    Canvas canvas(20, 20, ImagePainter::ONE_BIT_SYSEX);
    // The hole keeps what was there before, so its centre shows the black of the clear.
    canvas.painter.drawHole(Qt::white, QRectF(0, 0, 20, 20), QPointF(10, 10), 5);
    canvas.painter.drawTriangle(0, 20, 4, 20, 0, 16, Qt::black);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shot.png"));
    canvas.painter.saveToDisk(QUrl::fromLocalFile(path));
    // Saving to an empty URL must leave the file just written readable, which is why it comes
    // before the load.
    canvas.painter.saveToDisk(QUrl());
    const QImage saved(path);
    ASSERT_EQ(saved.size(), QSize(20, 20));
    EXPECT_EQ(saved.pixelColor(10, 10), QColor(Qt::black)) << "inside the hole";
    EXPECT_EQ(saved.pixelColor(1, 1), QColor(Qt::white));
    EXPECT_EQ(saved.pixelColor(1, 18), QColor(Qt::black)) << "the triangle";
}

class PainterQmlTest : public scripttest::QmlFixture
{
};

TEST_F(PainterQmlTest, ScriptsCreatePaintersAndConvertThem)
{
    QObject* painter = create("Painter { width: 8; height: 1; format: Painter.ONE_BIT_SYSEX }");
    ASSERT_TRUE(painter);
    QString text;
    // Names and argument types are matched at run time, so a changed signature fails here and not
    // in the build.
    QMetaObject::invokeMethod(painter, "clear", Q_ARG(QColor, QColor(Qt::white)));
    QMetaObject::invokeMethod(painter, "imageToString", Q_RETURN_ARG(QString, text), Q_ARG(int, 0),
                              Q_ARG(int, 0), Q_ARG(int, 8), Q_ARG(int, 1));
    EXPECT_EQ(text, QStringLiteral("7F 40"));
    EXPECT_TRUE(create("QObjProperty {}"));
}
