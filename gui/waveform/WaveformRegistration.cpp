#include "WaveformRegistration.h"

#include "RiserCurveItem.h"
#include "WaveFormItem.h"
#include "WaveFormPositionItem.h"
#include "WaveFormSubItem.h"
#include "WaveFormZoomItem.h"
#include "WaveformOverviewItem.h"

#include <QtQml>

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
    qmlRegisterType<WaveformOverviewItem>("Tessel", 1, 0, "WaveformOverviewView");
    qmlRegisterType<RiserCurveItem>("Tessel", 1, 0, "RiserCurve");
    qmlRegisterType<WaveFormItem>("Tessel", 1, 0, "WaveFormItem");
    // The companions a skin places beside a waveform.
    qmlRegisterType<WaveFormZoomItem>("Tessel", 1, 0, "WaveFormZoom");
    qmlRegisterType<WaveFormPositionItem>("Tessel", 1, 0, "WaveFormPosition");
    qmlRegisterType<WaveFormSubItem>("Tessel", 1, 0, "WaveFormSubItem");
    qRegisterMetaType<WaveFormPositionItem*>("WaveFormPositionItem *");
    qRegisterMetaType<WaveFormZoomItem*>("WaveFormZoomItem *");
}
