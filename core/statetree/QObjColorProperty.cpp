/*
 * Keeps a cached colour in step with the text of a String property. Callbacks on the storing
 * thread parse the text into the cache, while the setters change the cache, signal, and then store
 * the colour as text, which returns through the same callback. The mutex guards only the cached
 * colour and is released before a signal goes out, since a slot that calls color() would otherwise
 * block on it.
 */
#include "core/statetree/QObjColorProperty.h"

#include "core/statetree/StateValue.h"
#include "core/statetree/StringTranslator.h"

namespace {

// Indexes the array in writeHsv, so the order must stay that of the arguments of getHsvF and
// setHsvF.
enum HsvComponent
{
    Hue,
    Saturation,
    Value,
    Alpha
};

} // namespace

QObjColorProperty::QObjColorProperty(const vey::refptr<Property>& property, QObject* parent)
    : QObjProperty(property, parent, false),
      m_pattern(QStringLiteral("^#([0-9a-fA-F][0-9a-fA-F])([0-9a-fA-F][0-9a-fA-F])([0-9a-fA-F][0-9a-fA-F])(["
                               "0-9a-fA-F][0-9a-fA-F])$"))
{
    readColor();
    // Only now: a callback on another thread could otherwise meet a half-built object.
    startObserving();
}

QObjColorProperty::~QObjColorProperty()
{
    // Needed here, before m_color and m_pattern are destroyed; the calls in the base destructors
    // would come too late for them.
    stopForwarding();
}

QColor QObjColorProperty::color() const
{
    QMutexLocker locker(&m_mutex);
    return m_color;
}

void QObjColorProperty::readColor()
{
    // Red stands when there is no property or its value is not a String.
    QColor color(Qt::red);
    const vey::refptr<Property>& p = property();
    vey::refptr<StringTranslator> text = p ? translatorCast<StringTranslator>(p) : nullptr;
    if (text && p->type() == StateTag::String) {
        const QString string = text->string();
        // Tried before Qt's own parser, which reads eight digits as alpha first: "#FF000080" gives
        // red 255 and alpha 128 here.
        const QRegularExpressionMatch match = m_pattern.match(string);
        if (match.hasMatch()) {
            color = QColor(match.captured(1).toInt(nullptr, 16), match.captured(2).toInt(nullptr, 16),
                           match.captured(3).toInt(nullptr, 16), match.captured(4).toInt(nullptr, 16));
        } else {
            // Takes names and shorter forms such as "#FF0000"; a text Qt doesn't know leaves the
            // colour invalid.
            color.setNamedColor(string);
        }
    }
    QMutexLocker locker(&m_mutex);
    m_color = color;
}

void QObjColorProperty::updateColor()
{
    readColor();
    emit colorChanged();
}

void QObjColorProperty::stateChanged(Property*)
{
    updateColor();
}

QString QObjColorProperty::colorText(const QColor& color)
{
    return QString::asprintf("#%02X%02X%02X%02X", color.red(), color.green(), color.blue(), color.alpha());
}

void QObjColorProperty::write(const QColor& color)
{
    {
        QMutexLocker locker(&m_mutex);
        m_color = color;
    }
    emit colorChanged();
    // The property then notifies and the colour is read back from the stored text.
    if (vey::refptr<StringTranslator> text = translatorCast<StringTranslator>(property()))
        text->setString(colorText(color));
}

void QObjColorProperty::setColor(const QColor& color)
{
    write(color);
}

void QObjColorProperty::setRed(int red)
{
    QColor c = color();
    c.setRed(red);
    write(c);
}

void QObjColorProperty::setGreen(int green)
{
    QColor c = color();
    c.setGreen(green);
    write(c);
}

void QObjColorProperty::setBlue(int blue)
{
    QColor c = color();
    c.setBlue(blue);
    write(c);
}

void QObjColorProperty::writeHsv(int component, int value)
{
    // The floating form keeps the other components exact; the integer one would shift the
    // colour on every write (a new alpha would change green).
    QColor c = color();
    qreal hsv[4] = {0, 0, 0, 0};
    c.getHsvF(&hsv[Hue], &hsv[Saturation], &hsv[Value], &hsv[Alpha]);
    // A hue of 400 wraps to 40 and is set as 40/360; a negative one becomes -1, Qt's mark for a
    // colour without hue. The others are clamped, so 300 counts as 255 and gives 1.0.
    if (component == Hue)
        hsv[Hue] = value < 0 ? -1.0 : qreal(value % 360) / 360.0;
    else
        hsv[component] = qBound(0, value, 255) / 255.0;
    c.setHsvF(hsv[Hue], hsv[Saturation], hsv[Value], hsv[Alpha]);
    write(c);
}

void QObjColorProperty::setHue(int hue)
{
    writeHsv(Hue, hue);
}

void QObjColorProperty::setSaturation(int saturation)
{
    writeHsv(Saturation, saturation);
}

void QObjColorProperty::setValue(int value)
{
    writeHsv(Value, value);
}

void QObjColorProperty::setAlpha(int alpha)
{
    writeHsv(Alpha, alpha);
}
