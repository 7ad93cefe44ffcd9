/*
 * Draws with a QPainter on an off-screen ARGB image and turns the pixels into hex text or into
 * SysEx messages that carry a PNG. Drawing calls go through ready(), which fits the canvas to the
 * requested size and starts the painter when needed. The calls that export or save the image end
 * the painter first, so pen colour, transform, composition mode and saved states are gone
 * afterwards and only the font is set again. The size setters merely record the size; the next
 * drawing call replaces the canvas.
 */
#include "assignments/ImagePainter.h"

#include <QBuffer>
#include <QPainterPath>

#include <algorithm>

namespace veyAssignments {
namespace Graphics {

namespace {

// Collects bits into groups of a fixed width, first bit in the group's top bit, and writes
// each completed group as two upper-case hex digits and a blank.
class GroupWriter
{
public:
    GroupWriter(int bitsPerGroup, int pixelCount) : m_bits(bitsPerGroup)
    {
        // Each group takes three characters, and the + 1 covers a partial group: 128 pixels in
        // groups of 7 reserve 19 * 3 = 57.
        m_text.reserve((pixelCount / bitsPerGroup + 1) * 3);
    }
    void add(bool lit)
    {
        m_value = (m_value << 1) | (lit ? 1 : 0);
        if (++m_count == m_bits)
            flush();
    }
    // Pads an unfinished group with unlit bits on the right: three lit bits of a 7-bit group
    // become 1110000, written as 70. Call it once, since a second call would chop a digit instead
    // of the trailing blank.
    QString finish()
    {
        if (m_count > 0) {
            m_value <<= (m_bits - m_count);
            flush();
        }
        if (!m_text.isEmpty())
            m_text.chop(1);
        return m_text;
    }

private:
    void flush()
    {
        static const char digits[] = "0123456789ABCDEF";
        m_text.append(QLatin1Char(digits[(m_value >> 4) & 0xF]));
        m_text.append(QLatin1Char(digits[m_value & 0xF]));
        m_text.append(QLatin1Char(' '));
        m_value = 0;
        m_count = 0;
    }
    int m_bits;
    int m_value = 0;
    int m_count = 0;
    QString m_text;
};

// The payload length goes out as two 7-bit halves, high half first, so it must stay below 16384.
// The payload is copied unmasked, so callers pass bytes whose top bit is clear. The 10 reserved
// extra bytes are nine of header and the closing 0xF7.
QByteArray sysEx(uchar deviceId, uchar productId, uchar command, const QByteArray& payload)
{
    QByteArray message;
    message.reserve(payload.size() + 10);
    message.append(char(0xF0)).append(char(0x00)).append(char(0x02)).append(char(0x0B));
    message.append(char(deviceId & 0x7F)).append(char(productId & 0x7F)).append(char(command));
    message.append(char((payload.size() >> 7) & 0x7F)).append(char(payload.size() & 0x7F));
    message.append(payload);
    message.append(char(0xF7));
    return message;
}

// Splits a value of up to 21 bits into 7-bit bytes, highest first: 14000 becomes 0, 109, 48.
QByteArray threeBytes(quint32 value)
{
    QByteArray bytes(3, 0);
    bytes[0] = char((value >> 14) & 0x7F);
    bytes[1] = char((value >> 7) & 0x7F);
    bytes[2] = char(value & 0x7F);
    return bytes;
}

} // namespace

ImagePainter::ImagePainter(QObject* parent) : QObject(parent)
{
    m_font.setStyleStrategy(QFont::NoAntialias);
}

ImagePainter::~ImagePainter()
{
    endPainting();
}

void ImagePainter::setFormat(Format format)
{
    if (format == m_format)
        return;
    m_format = format;
    emit formatChanged();
}

void ImagePainter::setWidth(int width)
{
    if (width == m_width)
        return;
    m_width = width;
    emit widthChanged();
}

void ImagePainter::setHeight(int height)
{
    if (height == m_height)
        return;
    m_height = height;
    emit heightChanged();
}

void ImagePainter::setFont(const QFont& font)
{
    m_font = font;
    // The incoming font brings its own style strategy, so smoothing has to be switched off again
    // on each change.
    m_font.setStyleStrategy(QFont::NoAntialias);
    if (m_painter.isActive())
        m_painter.setFont(m_font);
    emit fontChanged();
}

bool ImagePainter::isLit(QRgb pixel)
{
    // One channel above 64 is enough, so pure blue counts as lit. Alpha is not looked at.
    return qRed(pixel) > 64 || qGreen(pixel) > 64 || qBlue(pixel) > 64;
}

void ImagePainter::ready()
{
    const int width = std::max(0, m_width);
    const int height = std::max(0, m_height);
    if (m_canvas.width() != width || m_canvas.height() != height) {
        // The painter has to let go of the image before it is replaced. The old pixels are not
        // carried over to the new size.
        endPainting();
        m_canvas = QImage(width, height, QImage::Format_ARGB32);
    }
    // A null canvas (zero size) cannot be painted on; drawing on it is a quiet no-op.
    if (!m_painter.isActive() && !m_canvas.isNull()) {
        m_painter.begin(&m_canvas);
        m_painter.setFont(m_font);
    }
}

void ImagePainter::endPainting()
{
    if (m_painter.isActive())
        m_painter.end();
}

// Restarting the painter resets pen, transform and composition mode to Qt's defaults, while the
// pixels stay as long as the size is unchanged.
void ImagePainter::begin()
{
    endPainting();
    ready();
}

void ImagePainter::clear(const QColor& clearColor)
{
    ready();
    if (m_painter.isActive()) {
        const QPainter::CompositionMode mode = m_painter.compositionMode();
        // Source mode overwrites colour and alpha alike; with the default blending, a transparent
        // clear colour would leave the old pixels in place.
        m_painter.setCompositionMode(QPainter::CompositionMode_Source);
        m_painter.fillRect(m_canvas.rect(), clearColor);
        m_painter.setCompositionMode(mode);
    }
}

void ImagePainter::drawText(int x, int y, const QString& text)
{
    // For QPainter, y is the baseline of the text, not its top edge.
    ready();
    if (m_painter.isActive())
        m_painter.drawText(x, y, text);
}

void ImagePainter::drawTextInRect(int x1, int y1, int width, int height, TextAlignment alignment,
                                  const QString& text)
{
    ready();
    if (m_painter.isActive())
        m_painter.drawText(QRect(x1, y1, width, height), int(alignment), text);
}

void ImagePainter::drawLine(int x1, int y1, int x2, int y2)
{
    ready();
    if (m_painter.isActive())
        m_painter.drawLine(x1, y1, x2, y2);
}

void ImagePainter::drawRoundedRect(int x1, int y1, int width, int height, int xRadius, int yRadius)
{
    ready();
    if (!m_painter.isActive())
        return;
    const bool antialiasing = m_painter.testRenderHint(QPainter::Antialiasing);
    m_painter.setRenderHint(QPainter::Antialiasing, true);
    m_painter.drawRoundedRect(QRect(x1, y1, width, height), xRadius, yRadius);
    m_painter.setRenderHint(QPainter::Antialiasing, antialiasing);
}

void ImagePainter::drawRect(int x1, int y1, int width, int height)
{
    // The outline is drawn with the pen, so it reaches one pixel further than fillRect(): a width
    // of 10 at x 0 touches columns 0 to 10.
    ready();
    if (m_painter.isActive())
        m_painter.drawRect(x1, y1, width, height);
}

void ImagePainter::fillRect(int x1, int y1, int width, int height, const QColor& color)
{
    ready();
    if (m_painter.isActive())
        m_painter.fillRect(x1, y1, width, height, color);
}

void ImagePainter::drawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, const QColor& color)
{
    ready();
    if (!m_painter.isActive())
        return;
    // The path is filled without an outline, so the pen colour plays no part.
    QPainterPath path;
    path.moveTo(x1, y1);
    path.lineTo(x2, y2);
    path.lineTo(x3, y3);
    path.closeSubpath();
    m_painter.fillPath(path, QBrush(color, Qt::SolidPattern));
}

void ImagePainter::setCompositionMode(CompositionMode compositionMode)
{
    ready();
    if (m_painter.isActive())
        m_painter.setCompositionMode(QPainter::CompositionMode(compositionMode));
}

void ImagePainter::setColor(const QColor& color)
{
    ready();
    if (!m_painter.isActive())
        return;
    // Only the colour is replaced in a copy of the pen, which keeps its width and style.
    QPen pen = m_painter.pen();
    pen.setColor(color);
    m_painter.setPen(pen);
}

bool ImagePainter::litAt(int x, int y) const
{
    // Pixels outside the canvas count as unlit.
    if (x < 0 || y < 0 || x >= m_canvas.width() || y >= m_canvas.height())
        return false;
    // Reading a scan line as QRgb relies on the canvas being Format_ARGB32, as ready() creates it.
    return isLit(reinterpret_cast<const QRgb*>(m_canvas.constScanLine(y))[x]);
}

QString ImagePainter::imageToString(int x, int y, int width, int height)
{
    endPainting();
    if (m_format == KB90_CENTER_WHEEL_DISPLAY)
        return QString();
    // The canvas can lag behind a size set since the last drawing call, so the smaller of both
    // limits the area. On a canvas 128 wide, x 120 with width 20 gives 8 columns. A negative x
    // starts at 0 without shortening the width.
    const int canvasWidth = std::min(m_width, m_canvas.width());
    const int canvasHeight = std::min(m_height, m_canvas.height());
    const int left = std::clamp(x, 0, std::max(0, canvasWidth));
    const int top = std::clamp(y, 0, std::max(0, canvasHeight));
    const int columns = std::min(width, canvasWidth - left);
    const int rows = std::min(height, canvasHeight - top);
    if (columns <= 0 || rows <= 0)
        return QString();

    if (m_format == ONE_BIT_SYSEX) {
        // Pixels run row by row as one stream, with no padding at a row's end: with 10 columns,
        // the second group holds the last 3 pixels of the first row and the first 4 of the next.
        GroupWriter writer(7, columns * rows);
        for (int row = top; row < top + rows; ++row)
            for (int column = left; column < left + columns; ++column)
                writer.add(litAt(column, row));
        return writer.finish();
    }

    // Pages of 8 rows, columns left to right, each column's page from the bottom row up. A
    // height that is not a multiple of 8 is padded with unlit rows.
    const int pages = (rows + 7) / 8;
    GroupWriter writer(m_format == TR56_DISPLAY ? 7 : 4, pages * 8 * columns);
    for (int page = 0; page < pages; ++page) {
        for (int column = left; column < left + columns; ++column) {
            // The bottom row of a page comes first, so its top row ends in the lowest bit. With
            // groups of 4, a column with only its top row lit gives "00 01". With groups of 7, the
            // bits run on into the next column; that column alone would give "00 40".
            for (int bit = 7; bit >= 0; --bit) {
                const int row = page * 8 + bit;
                writer.add(row < rows && litAt(column, top + row));
            }
        }
    }
    return writer.finish();
}

QByteArray ImagePainter::to7Bit(const QByteArray& data)
{
    const int n = data.size();
    QByteArray out;
    out.resize(int((qint64(n) * 8 + 6) / 7));
    char* target = out.data();
    quint32 accumulator = 0;
    int bits = 0;
    int written = 0;
    for (int i = 0; i < n; ++i) {
        accumulator = (accumulator << 8) | uchar(data[i]);
        bits += 8;
        while (bits >= 7) {
            bits -= 7;
            target[written++] = char((accumulator >> bits) & 0x7F);
        }
        // Keeps just the bits not yet written, at most 6, so the accumulator never holds more than
        // 14 bits after the next byte.
        accumulator &= (1u << bits) - 1;
    }
    // The last bits are moved to the top of their 7-bit byte: a single 0xFF becomes 0x7F, 0x40.
    if (bits > 0)
        target[written++] = char((accumulator << (7 - bits)) & 0x7F);
    return out;
}

// Builds one start message with the total size, a data message for each slice with its offset, and
// an end message with index and checksum. An empty PNG gives only the start and end messages.
QByteArrayList ImagePainter::pngUploadMessages(const QByteArray& png, uint index, uchar productId,
                                               uchar deviceId)
{
    if (png.size() > MaxPngSize)
        return {};
    QByteArrayList messages;
    messages.append(sysEx(deviceId, productId, 0x0C, threeBytes(quint32(png.size()))));
    for (int offset = 0; offset < png.size(); offset += PngSliceSize) {
        // A full slice of 14000 bytes becomes 16000 in 7-bit form; with the 3 offset bytes that is
        // 16003, still within the 14-bit length field of sysEx(). The offset counts bytes of the
        // original PNG, not of the converted data.
        const QByteArray slice = png.mid(offset, PngSliceSize);
        messages.append(sysEx(deviceId, productId, 0x0D, threeBytes(quint32(offset)) + to7Bit(slice)));
    }
    quint32 sum = 0;
    for (char byte : png)
        sum += uchar(byte);
    QByteArray end;
    end.append(char(index & 0x7F));
    // The 32-bit sum is sent as eight 4-bit values, highest first, which keeps each byte below
    // 0x80.
    for (int shift = 28; shift >= 0; shift -= 4)
        end.append(char((sum >> shift) & 0xF));
    messages.append(sysEx(deviceId, productId, 0x0E, end));
    return messages;
}

QByteArrayList ImagePainter::imageToByteArrays(uint index, uchar productId, uchar deviceId)
{
    endPainting();
    if (m_format != KB90_CENTER_WHEEL_DISPLAY || m_canvas.isNull())
        return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!m_canvas.save(&buffer, "PNG"))
        return {};
    return pngUploadMessages(png, index, productId, deviceId);
}

void ImagePainter::saveToDisk(const QUrl& url)
{
    endPainting();
    const QString path = url.toLocalFile();
    if (path.isEmpty())
        return;
    // With no format given, Qt picks the file type from the path's suffix.
    m_canvas.save(path);
}

// Fills the target without distorting the image. It returns false when the target has no area, the
// bytes do not decode or there is no canvas. The negated comparisons also refuse NaN.
bool ImagePainter::drawByteArray(const QByteArray& byteArray, double targetX, double targetY,
                                 double targetWidth, double targetHeight)
{
    // A target without area would divide by zero below.
    if (!(targetWidth > 0) || !(targetHeight > 0))
        return false;
    QImage image;
    if (!image.loadFromData(byteArray) || image.isNull())
        return false;
    ready();
    if (!m_painter.isActive())
        return false;
    // The source rectangle takes the target's proportions, its longer side equal to the image's
    // longer side, and is centred. A 100 x 100 image drawn to 200 x 100 uses the source 100 x 50
    // at y 25, cutting off top and bottom.
    const double targetMax = std::max(targetWidth, targetHeight);
    const double imageMax = std::max(image.width(), image.height());
    const double sourceWidth = targetWidth / targetMax * imageMax;
    const double sourceHeight = targetHeight / targetMax * imageMax;
    const QRectF source((image.width() - sourceWidth) / 2, (image.height() - sourceHeight) / 2, sourceWidth,
                        sourceHeight);
    const bool smooth = m_painter.testRenderHint(QPainter::SmoothPixmapTransform);
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    m_painter.drawImage(QRectF(targetX, targetY, targetWidth, targetHeight), image, source);
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    return true;
}

void ImagePainter::drawHole(const QColor& outerColor, const QRectF& size, const QPointF& center,
                            double radius)
{
    ready();
    if (!m_painter.isActive())
        return;
    // Subtracting the circle leaves the pixels inside it untouched, so earlier drawing stays
    // visible through the hole.
    QPainterPath path;
    path.addRect(size);
    QPainterPath circle;
    circle.addEllipse(center, radius, radius);
    m_painter.fillPath(path.subtracted(circle), outerColor);
}

void ImagePainter::rotate(double angle)
{
    // Qt takes degrees and turns about the current origin; to turn about another point, translate
    // there first.
    ready();
    if (m_painter.isActive())
        m_painter.rotate(angle);
}

void ImagePainter::translate(double x, double y)
{
    ready();
    if (m_painter.isActive())
        m_painter.translate(x, y);
}

void ImagePainter::save()
{
    // The saved state lives in the running painter, so a matching restore() must come before an
    // export, begin() or a size change.
    ready();
    if (m_painter.isActive())
        m_painter.save();
}

void ImagePainter::restore()
{
    ready();
    if (m_painter.isActive())
        m_painter.restore();
}

} // namespace Graphics
} // namespace veyAssignments
