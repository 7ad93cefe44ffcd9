/*
 * Declares a script-facing canvas whose properties choose size, font and output format, and whose
 * slots draw on it and export it. Scripts set the properties, draw, then call the export that fits
 * the format: imageToString() for the first three formats, imageToByteArrays() for the last. The
 * image and its painter are created on demand and shared by the slots, so pen, transform and
 * composition mode carry over from one drawing call to the next until painting ends.
 */
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QObject>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QUrl>

namespace veyAssignments {
namespace Graphics {

// An off-screen canvas for controller displays: scripts draw on it with simple primitives and
// turn the result into the bytes a display understands (hex pixel text for monochrome SysEx
// displays, PNG upload messages for colour ones).
class ImagePainter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Format format READ format WRITE setFormat NOTIFY formatChanged)
    Q_PROPERTY(int width READ width WRITE setWidth NOTIFY widthChanged)
    Q_PROPERTY(int height READ height WRITE setHeight NOTIFY heightChanged)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY fontChanged)
public:
    // The format affects only the export, not the drawing. The first packs rows of pixels into
    // 7-bit groups; the next two pack pages of 8 rows into groups of 7 and 4 bits; the last is
    // exported as PNG messages.
    enum Format
    {
        ONE_BIT_SYSEX = 0,
        TR56_DISPLAY = 1,
        TR56_4BIT_DISPLAY = 2,
        KB90_CENTER_WHEEL_DISPLAY = 3
    };
    Q_ENUM(Format)

    enum TextAlignment
    {
        // The values equal Qt's alignment flags, so drawTextInRect() can hand them to QPainter as
        // plain integers.
        AlignLeft = Qt::AlignLeft,
        AlignRight = Qt::AlignRight,
        AlignHCenter = Qt::AlignHCenter,
        AlignJustify = Qt::AlignJustify,
        AlignTop = Qt::AlignTop,
        AlignBottom = Qt::AlignBottom,
        AlignVCenter = Qt::AlignVCenter,
        AlignCenter = Qt::AlignCenter
    };
    Q_ENUM(TextAlignment)

    enum CompositionMode
    {
        // The enumerators after the first count up from it and must keep QPainter's own order,
        // because setCompositionMode() casts the number straight across. An entry inserted or
        // moved here would silently select a different mode.
        SourceOver = QPainter::CompositionMode_SourceOver,
        DestinationOver,
        Clear,
        Source,
        Destination,
        SourceIn,
        DestinationIn,
        SourceOut,
        DestinationOut,
        SourceAtop,
        DestinationAtop,
        Xor,
        Plus,
        Multiply,
        Screen,
        Overlay,
        Darken,
        Lighten,
        ColorDodge,
        ColorBurn,
        HardLight,
        SoftLight,
        Difference,
        Exclusion,
        RasterOp_SourceOrDestination,
        RasterOp_SourceAndDestination,
        RasterOp_SourceXorDestination,
        RasterOp_NotSourceAndNotDestination,
        RasterOp_NotSourceOrNotDestination,
        RasterOp_NotSourceXorDestination,
        RasterOp_NotSource,
        RasterOp_NotSourceAndDestination,
        RasterOp_SourceAndNotDestination,
        RasterOp_NotSourceOrDestination,
        RasterOp_SourceOrNotDestination,
        RasterOp_ClearDestination,
        RasterOp_SetDestination,
        RasterOp_NotDestination
    };
    Q_ENUM(CompositionMode)

    // The largest PNG a colour display accepts in one upload.
    static constexpr int MaxPngSize = 0x40000;
    // Bytes of PNG carried by one data message.
    static constexpr int PngSliceSize = 14000;

    explicit ImagePainter(QObject* parent = nullptr);
    ~ImagePainter() override;

    Format format() const { return m_format; }
    void setFormat(Format format);
    int width() const { return m_width; }
    // Changing the width or height leaves the canvas alone until the next drawing call, which then
    // starts a new one without the old picture.
    void setWidth(int width);
    int height() const { return m_height; }
    void setHeight(int height);
    QFont font() const { return m_font; }
    void setFont(const QFont& font);

    // Null until something has been drawn with a width and height above zero, and it may still
    // have the former size after a setter.
    const QImage& canvas() const { return m_canvas; }

    // Bits as one stream (most significant bit of each byte first) cut into 7-bit bytes;
    // n bytes give ceil(8n / 7).
    static QByteArray to7Bit(const QByteArray& data);
    // The upload messages of a PNG as a colour display expects them; empty when too large.
    static QByteArrayList pngUploadMessages(const QByteArray& png, uint index, uchar productId,
                                            uchar deviceId);
    static bool isLit(QRgb pixel);

signals:
    void formatChanged();
    void widthChanged();
    void heightChanged();
    void fontChanged();

public slots:
    void begin();
    void clear(const QColor& clearColor);
    void drawText(int x, int y, const QString& text);
    // The enum arguments of slots are spelled with their full scope because Qt's meta-object
    // system records type names as written.
    void drawTextInRect(int x1, int y1, int width, int height,
                        veyAssignments::Graphics::ImagePainter::TextAlignment alignment, const QString& text);
    void drawLine(int x1, int y1, int x2, int y2);
    void drawRoundedRect(int x1, int y1, int width, int height, int xRadius, int yRadius);
    void drawRect(int x1, int y1, int width, int height);
    void fillRect(int x1, int y1, int width, int height, const QColor& color);
    void drawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, const QColor& color);
    void setCompositionMode(veyAssignments::Graphics::ImagePainter::CompositionMode compositionMode);
    void setColor(const QColor& color);
    // The area is limited to the canvas; an empty area or the PNG format gives an empty string.
    QString imageToString(int x, int y, int width, int height);
    // Exports the whole canvas and returns an empty list for the other formats, for a null canvas,
    // or for a PNG above MaxPngSize.
    QByteArrayList imageToByteArrays(uint index, uchar productId, uchar deviceId);
    void saveToDisk(const QUrl& url);
    bool drawByteArray(const QByteArray& byteArray, double targetX, double targetY, double targetWidth,
                       double targetHeight);
    void drawHole(const QColor& outerColor, const QRectF& size, const QPointF& center, double radius);
    void rotate(double angle);
    void translate(double x, double y);
    void save();
    void restore();

private:
    // Called first by the drawing slots; afterwards the painter is active unless the canvas has no
    // area, which is why they still check it.
    void ready();
    // Does nothing when the painter is idle, so it can be called repeatedly.
    void endPainting();
    bool litAt(int x, int y) const;

    Format m_format = ONE_BIT_SYSEX;
    // Requested size, which may be negative; ready() treats that as zero.
    int m_width = 0;
    int m_height = 0;
    QFont m_font;
    QImage m_canvas;
    // Declared after m_canvas so that it is destroyed before the image it paints on.
    QPainter m_painter;
};

} // namespace Graphics
} // namespace veyAssignments
