/*
 * Makes the waveform items available to QML, loading their resources first so that they are in
 * place before an item can be created.
 */
#include "gui/waveform/WaveformRegistration.h"

#include "gui/waveform/RiserCurveItem.h"
#include "gui/waveform/WaveFormItem.h"
#include "gui/waveform/WaveFormPositionItem.h"
#include "gui/waveform/WaveFormSubItem.h"
#include "gui/waveform/WaveFormZoomItem.h"
#include "gui/waveform/WaveformOverviewItem.h"

#include <QtQml>

// Stays outside any namespace, because Q_INIT_RESOURCE does not work inside one.
static void loadWaveformResources()
{
    Q_INIT_RESOURCE(waveform);
}

void initWaveformResources()
{
    loadWaveformResources();
}

void registerWaveformQmlTypes()
{
    loadWaveformResources();
    // The QML name differs from the class name here.
    qmlRegisterType<WaveformOverviewItem>("Tessel", 1, 0, "WaveformOverviewView");
    qmlRegisterType<RiserCurveItem>("Tessel", 1, 0, "RiserCurve");
    qmlRegisterType<WaveFormItem>("Tessel", 1, 0, "WaveFormItem");
    // The companions a skin places beside a waveform.
    qmlRegisterType<WaveFormZoomItem>("Tessel", 1, 0, "WaveFormZoom");
    qmlRegisterType<WaveFormPositionItem>("Tessel", 1, 0, "WaveFormPosition");
    qmlRegisterType<WaveFormSubItem>("Tessel", 1, 0, "WaveFormSubItem");
    // Registers the pointer types under these exact strings, so Qt can look them up by name.
    qRegisterMetaType<WaveFormPositionItem*>("WaveFormPositionItem *");
    qRegisterMetaType<WaveFormZoomItem*>("WaveFormZoomItem *");
}
