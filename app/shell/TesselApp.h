#pragma once

#include "freeze/veyFreezeDetector.h"
#include "refcount/Refcounted.h"

#include <QObject>
#include <QTimer>

#include <memory>

class IProgressInterface;
class MixerSimulator;
class Property;
class TesselClient;
class TesselStateMap;
class veyHost;

// The running application: owns the state map, the client and the idle timer, and
// releases them in a fixed order when it is deleted.
class TesselApp : public QObject
{
    Q_OBJECT
public:
    TesselApp();
    ~TesselApp() override;

    // Builds the application before the event loop runs; false when the client cannot
    // be initialised.
    virtual bool startUp();

    const vey::refptr<TesselStateMap>& stateMap() const { return m_stateMap; }
    const vey::refptr<TesselClient>& client() const { return m_client; }
    const vey::refptr<MixerSimulator>& mixerSimulator() const { return m_mixerSimulator; }
    QTimer& idleTimer() { return m_idleTimer; }

    veyFreezeDetector::ProbePtr mainProbe;
    veyFreezeDetector::ProbePtr asyncProbe;
    veyFreezeDetector::ProbePtr mainPoolProbe;

public slots:
    void idle();

protected:
    vey::refptr<veyHost> m_host;
    vey::refptr<TesselClient> m_client;
    QTimer m_idleTimer;
    IProgressInterface* m_progress = nullptr;
    vey::refptr<TesselStateMap> m_stateMap;
    vey::refptr<MixerSimulator> m_mixerSimulator;
};
