#pragma once

#include "gui/scriptroot/QuitReasons.h"
#include "gui/scriptroot/ShutdownInterface.h"
#include "gui/scriptroot/TesselScriptRootServices.h"
#include "gui/views/RecordingViewStateController.h"

#include "library/controllers/LibrarianController.h"
#include "engine/deck/track/ITrackData.h"
#include "core/refcount/Refcounted.h"
#include "gui/scriptroot/DrumPatternRenderer.h"
#include "streaming/renderers/TrackRenderer.h"
#include "gui/scriptroot/QmlMidiDeviceObject.h"
#include "core/statetree/Property.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>

#include <array>

class JobController;
class NetworkApplicationVersionObserver;
class QObjColorProperty;
class QObjProperty;
class QAbstractItemModel;
class QQuickView;
class StateMap;
class StateNode;

// What the skin's QML reaches of the program, as "Tessel": state properties, scripted
// properties under "/GUI/Scripted", the GUI-side controllers, model questions and the quit
// sequence; its base offers the file, text, window and system services.
class TesselScriptRoot : public TesselScriptRootServices,
                         public Property::Observer,
                         public virtual vey::refcounted,
                         public ShutdownInterface
{
    Q_OBJECT
    Q_PROPERTY(
        bool bypassQuitFilter READ bypassQuitFilter WRITE setBypassQuitFilter NOTIFY bypassQuitFilterChanged)
    Q_PROPERTY(
        QmlMidiDeviceObject* qmlMidiDeviceObject READ qmlMidiDeviceObject NOTIFY qmlMidiDeviceObjectChanged)
    Q_PROPERTY(ITrackData* trackDataDeck1 READ trackDataDeck1 NOTIFY trackDataDeck1Changed)
    Q_PROPERTY(ITrackData* trackDataDeck2 READ trackDataDeck2 NOTIFY trackDataDeck2Changed)
    Q_PROPERTY(ITrackData* trackDataDeck3 READ trackDataDeck3 NOTIFY trackDataDeck3Changed)
    Q_PROPERTY(ITrackData* trackDataDeck4 READ trackDataDeck4 NOTIFY trackDataDeck4Changed)
    Q_PROPERTY(QObject* librarianController READ librarianControllerObject NOTIFY librarianControllerChanged)
    Q_PROPERTY(QObject* jobController READ jobControllerObject NOTIFY jobControllerChanged)
    Q_PROPERTY(QObject* networkApplicationVersionObserver READ networkApplicationVersionObserverObject NOTIFY
                   networkApplicationVersionObserverChanged)
    Q_PROPERTY(RecordingViewStateController* recordingViewController READ recordingViewController NOTIFY
                   recordingViewControllerChanged)
    Q_PROPERTY(QObject* powerStatusControl READ powerStatusControl NOTIFY powerStatusControlChanged)
    Q_PROPERTY(QObject* wifiController READ wifiController NOTIFY wifiControllerChanged)
    Q_PROPERTY(bool syncManagerFeature READ syncManagerFeature NOTIFY syncManagerFeatureChanged)
    Q_PROPERTY(bool trackPreviewsFeature READ getTrackPreviewsFeature CONSTANT)

public:
    TesselScriptRoot(const vey::refptr<StateMap>& stateMap, QQuickView* window,
                     const vey::refptr<ITrackDataFactory>& trackDataFactory);
    ~TesselScriptRoot() override;

    // The node that takes the scripted properties (the GUI's "Scripted").
    void setScriptedNode(StateNode* node) { m_scripted = node; }

    bool bypassQuitFilter() const { return m_bypassQuitFilter; }
    void setBypassQuitFilter(bool bypass);

    ITrackData* trackDataDeck1() const { return trackData(0); }
    ITrackData* trackDataDeck2() const { return trackData(1); }
    ITrackData* trackDataDeck3() const { return trackData(2); }
    ITrackData* trackDataDeck4() const { return trackData(3); }
    // deck 1 to 4; emits the deck's signal every time.
    void setTrackData(int deck, const vey::refptr<ITrackData>& trackData);

    LibrarianController* librarianController() const { return m_librarianController.get(); }
    void setLibrarianController(const vey::refptr<LibrarianController>& controller);
    JobController* jobController() const;
    void setJobController(JobController* controller);
    NetworkApplicationVersionObserver* networkApplicationVersionObserver() const;
    void setNetworkApplicationVersionObserver(NetworkApplicationVersionObserver* observer);
    // Only devices that record their mix have one.
    RecordingViewStateController* recordingViewController() const { return m_recordingViewController.get(); }
    void setRecordingViewController(const vey::refptr<RecordingViewStateController>& controller);
    QObject* powerStatusControl() const { return m_powerStatusControl; }
    void setPowerStatusControl(QObject* control);
    // The client's Wi-Fi controller (not owned); null where the player has none.
    QObject* wifiController() const { return m_wifiController.data(); }
    void setWifiController(QObject* controller);

    // The object of the selected MIDI device; null when that name is not listed.
    QmlMidiDeviceObject* qmlMidiDeviceObject() const
    {
        return m_midiDeviceObjects.value(m_currentMidiDevice).get();
    }

    bool syncManagerFeature() const { return false; }
    bool getTrackPreviewsFeature() const;

    void stateChanged(Property* property) override;

signals:
    void bypassQuitFilterChanged();
    void debugValueChanged();
    void tesselReadyChanged();
    void trackDataDeck1Changed();
    void trackDataDeck2Changed();
    void trackDataDeck3Changed();
    void trackDataDeck4Changed();
    void librarianControllerChanged();
    void jobControllerChanged();
    void networkApplicationVersionObserverChanged();
    void recordingViewControllerChanged();
    void powerStatusControlChanged();
    void wifiControllerChanged();
    void qmlMidiDeviceObjectChanged();
    void syncManagerFeatureChanged();

public slots:
    bool isBetaBuild() const { return false; }
    bool isInternalBuild() const { return false; }
    bool isQmlAutoTestingEnabled() const { return false; }
    QString getBuildByline() const { return QString(); }
    StateMap* stateMap() const;

    bool createProperty(const QString& path, bool persistent, int type);
    QObjProperty* getProperty(const QString& path);
    QObjColorProperty* getColorProperty(const QString& path);

    QString version() const;
    QString applicationId() const;
    QString productCode() const;
    void setDebugValue(const QString& name, const QString& value);
    QString debugValue(const QString& name) const;

    bool isRadxa() const { return true; }
    bool isVEYDJ() const;
    bool isQS41() const;
    bool isSolano() const;
    bool isQN31() const;
    bool isQN32() const;
    bool isQM23() const;
    bool motorizedPlatters() const;
    bool masterlessSync() const;
    QString micAttenuation() const;
    QString configurationName() const;

    // A new renderer of a track's loop into a clip; null once the state map is gone.
    TrackRenderer* createTrackRenderer();
    // A new renderer of a drum pad's pattern into a sampler pad; null once the state map is gone.
    DrumPatternRenderer* createDrumPatternRenderer();
    QAbstractItemModel* getMidiDeviceControlModel(const QString& devicePath);
    QAbstractItemModel* getMidiAssignmentModel(const QString& devicePath);
    QAbstractItemModel* getStateMapModel(const QString& rootPath, int filter);

    QuitReasons::Reason quitReason() const override { return QuitReasons::reason(); }
    // Records the reason, then switches "/Client/Quit" on; forced, the quit filter is bypassed.
    void quit(QuitReasons::Reason reason, bool force) override;
    void quit(QuitReasons::Reason reason) { quit(reason, false); }
    void quit() { quit(QuitReasons::Poweroff, false); }
    // Writes the stored reason's name into the quit-reason file (once a root exists).
    void quitStarted();
    // Back to Poweroff, and the quit-reason file goes.
    void quitCancelled();
    // Test hooks for the crash and freeze handling: an abnormal end at once, and a GUI thread
    // that stops answering for good.
    void crash();
    void freeze();

protected slots:
    bool hasCommandLineArgument(const QString& argument) const;

private:
    ITrackData* trackData(int index) const { return m_trackData[size_t(index)].get(); }
    QObject* librarianControllerObject() const;
    QObject* jobControllerObject() const;
    QObject* networkApplicationVersionObserverObject() const;
    vey::refptr<StateMap> lockedMap() const;
    void rebuildMidiDeviceObjects();

    vey::WeakRef<StateMap> m_stateMap;
    QQuickView* m_window;
    StateNode* m_scripted = nullptr;
    QMap<QString, QString> m_debugValues;
    bool m_bypassQuitFilter = false;
    QHash<Property*, QObjColorProperty*> m_colorProperties;
    QHash<Property*, QObjProperty*> m_properties;
    std::array<vey::refptr<ITrackData>, 4> m_trackData;
    vey::refptr<ITrackDataFactory> m_trackDataFactory;
    vey::refptr<LibrarianController> m_librarianController;
    QPointer<JobController> m_jobController;
    QPointer<QObject> m_networkApplicationVersionObserver;
    vey::refptr<RecordingViewStateController> m_recordingViewController;
    QObject* m_powerStatusControl = nullptr;
    QPointer<QObject> m_wifiController;
    vey::refptr<Property> m_midiDevices;
    QString m_currentMidiDevice;
    QMap<QString, vey::refptr<QmlMidiDeviceObject>> m_midiDeviceObjects;
};
