#include "root/TesselTimer.h"

#include <QCoreApplication>

#include "statetree/Property.h"
#include "statetree/StateMap.h"

TesselTimer::TesselTimer(const vey::refptr<StateMap>& stateMap) : m_stateMap(stateMap) {}

TesselTimer::~TesselTimer() = default;

void TesselTimer::post(std::function<void()> call)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !call)
        return;
    QMetaObject::invokeMethod(app, std::move(call), Qt::QueuedConnection);
}
