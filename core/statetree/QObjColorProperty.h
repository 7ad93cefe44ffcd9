#pragma once

#include "core/statetree/QObjProperty.h"

#include <QColor>
#include <QMutex>
#include <QRegularExpression>

// A colour view of a String property. The text is read as "#RRGGBBAA" or as any colour name
// Qt knows; writes store "#RRGGBBAA", which reads back as the same colour, alpha included.
class QObjColorProperty : public QObjProperty
{
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(int red READ red WRITE setRed NOTIFY colorChanged)
    Q_PROPERTY(int green READ green WRITE setGreen NOTIFY colorChanged)
    Q_PROPERTY(int blue READ blue WRITE setBlue NOTIFY colorChanged)
    Q_PROPERTY(int hue READ hue WRITE setHue NOTIFY colorChanged)
    Q_PROPERTY(int saturation READ saturation WRITE setSaturation NOTIFY colorChanged)
    Q_PROPERTY(int value READ value WRITE setValue NOTIFY colorChanged)
    Q_PROPERTY(int alpha READ alpha WRITE setAlpha NOTIFY colorChanged)

public:
    QObjColorProperty(const vey::refptr<Property>& property, QObject* parent);
    ~QObjColorProperty() override;

    Q_INVOKABLE QColor getColor() const { return color(); }
    QColor color() const;
    int red() const { return color().red(); }
    int green() const { return color().green(); }
    int blue() const { return color().blue(); }
    int hue() const { return color().hsvHue(); }
    int saturation() const { return color().hsvSaturation(); }
    int value() const { return color().value(); }
    int alpha() const { return color().alpha(); }

    void setColor(const QColor& color);
    void setRed(int red);
    void setGreen(int green);
    void setBlue(int blue);
    void setHue(int hue);
    void setSaturation(int saturation);
    void setValue(int value);
    void setAlpha(int alpha);

    // Reads the colour from the property again and emits colorChanged.
    void updateColor();
    void stateChanged(Property* property) override;

    // The text a colour is stored as.
    static QString colorText(const QColor& color);

signals:
    void colorChanged();

private:
    void readColor();
    void write(const QColor& color);
    void writeHsv(int component, int value);

    mutable QMutex m_mutex;
    QColor m_color;
    const QRegularExpression m_pattern;
};
