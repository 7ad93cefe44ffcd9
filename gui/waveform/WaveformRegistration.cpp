#include "waveform/WaveformRegistration.h"

#include <QQuickItem>
#include <QtQml>

// Placeholders until the waveform items are drawn: skins can already declare them.
class WaveFormItem : public QQuickItem
{
    Q_OBJECT
};

class WaveFormPositionItem : public QQuickItem
{
    Q_OBJECT
};

class WaveFormZoomItem : public QQuickItem
{
    Q_OBJECT
};

class WaveFormSubItem : public QQuickItem
{
    Q_OBJECT
};

class RiserCurveItem : public QQuickItem
{
    Q_OBJECT
};

class WaveformOverviewItem : public QQuickItem
{
    Q_OBJECT
};

void registerWaveformQmlTypes()
{
    const char* uri = "Tessel";
    qmlRegisterType<WaveFormItem>(uri, 1, 0, "WaveFormItem");
    qmlRegisterType<WaveFormPositionItem>(uri, 1, 0, "WaveFormPosition");
    qmlRegisterType<WaveFormZoomItem>(uri, 1, 0, "WaveFormZoom");
    qmlRegisterType<WaveFormSubItem>(uri, 1, 0, "WaveFormSubItem");
    qmlRegisterType<RiserCurveItem>(uri, 1, 0, "RiserCurve");
    qmlRegisterType<WaveformOverviewItem>(uri, 1, 0, "WaveformOverviewView");
}

#include "WaveformRegistration.moc"
