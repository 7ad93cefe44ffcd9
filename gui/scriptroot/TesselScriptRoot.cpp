/*
 * Gives QML one object through which it reaches the state map, the controllers handed in by
 * setters, and new renderers and models. The map is held weakly, so a method that needs it takes a
 * strong reference for the length of the call and copes with null. Property lookups go through
 * caches of wrapper objects. A change of the MIDI device list leads to a rebuild of the per-device
 * objects on this object's thread. Quitting stores a process-wide reason, writes it to a file and
 * then switches a state property that carries the request onward.
 */
#include "gui/scriptroot/TesselScriptRoot.h"

#include "assignments/AssignmentModels.h"
#include "library/controllers/LibrarianController.h"
#include "library/controllers/NetworkApplicationVersionObserver.h"
#include "engine/deck/track/ITrackData.h"
#include "library/jobs/JobController.h"
#include "core/statetree/QObjColorProperty.h"
#include "core/statetree/QObjProperty.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateNode.h"
#include "core/statetree/TranslatorFactory.h"
#include "core/thread/ThreadHop.h"
#include "translators/StringListTranslator.h"
#include "translators/TwoStateTranslator.h"
#include "core/util/ApplicationProperties.h"
#include "core/util/CommandLine.h"
#include "core/util/ConfigAccessors.h"
#include "core/util/LoggingCategories.h"

#include <QFile>
#include <QLoggingCategory>
#include <QQmlEngine>
#include <QQuickView>
#include <QThread>

#include <atomic>
#include <cstdlib>

namespace {

// The quit-started step writes nothing until the first root exists.
std::atomic<bool> g_armed{false};

Q_LOGGING_CATEGORY(lcScriptRoot, "vey.tessel.gui")

} // namespace

TesselScriptRoot::TesselScriptRoot(const vey::refptr<StateMap>& stateMap, QQuickView* window,
                                   const vey::refptr<ITrackDataFactory>& trackDataFactory)
    : m_stateMap(stateMap), m_window(window), m_trackDataFactory(trackDataFactory)
{
    setGuiWindow(window);
    if (stateMap) {
        m_midiDevices = stateMap->findProperty("/Client/Assignments/MidiDevices");
        m_midiDevices->addObserver(this);
    }
    // Armed before the check below, because quitStarted writes nothing while the flag is off.
    g_armed.store(true);
    // A reason recorded before any root existed reaches the file now.
    if (QuitReasons::reason() != QuitReasons::Poweroff)
        quitStarted();
}

TesselScriptRoot::~TesselScriptRoot()
{
    // Null when the root was built without a state map; then there is nothing to unregister from.
    if (m_midiDevices)
        m_midiDevices->removeObserver(this);
}

vey::refptr<StateMap> TesselScriptRoot::lockedMap() const
{
    // The caller gets a counted reference, so the map cannot go away halfway through a method that
    // holds it; null means it is already gone.
    return m_stateMap.lock();
}

StateMap* TesselScriptRoot::stateMap() const
{
    return lockedMap().get();
}

void TesselScriptRoot::setBypassQuitFilter(bool bypass)
{
    if (m_bypassQuitFilter == bypass)
        return;
    m_bypassQuitFilter = bypass;
    emit bypassQuitFilterChanged();
}

void TesselScriptRoot::setTrackData(int deck, const vey::refptr<ITrackData>& trackData)
{
    // Decks count from 1 and slots from 0, so deck 1 fills slot 0 and deck 4 slot 3. Deck 0 or 5
    // is ignored without a signal.
    if (deck < 1 || deck > int(m_trackData.size()))
        return;
    m_trackData[size_t(deck - 1)] = trackData;
    switch (deck) {
    case 1:
        emit trackDataDeck1Changed();
        break;
    case 2:
        emit trackDataDeck2Changed();
        break;
    case 3:
        emit trackDataDeck3Changed();
        break;
    // The range check above leaves just deck 4 for this branch.
    default:
        emit trackDataDeck4Changed();
        break;
    }
}

void TesselScriptRoot::setLibrarianController(const vey::refptr<LibrarianController>& controller)
{
    if (m_librarianController == controller)
        return;
    m_librarianController = controller;
    emit librarianControllerChanged();
}

void TesselScriptRoot::setJobController(JobController* controller)
{
    if (m_jobController.data() == controller)
        return;
    m_jobController = controller;
    emit jobControllerChanged();
}

NetworkApplicationVersionObserver* TesselScriptRoot::networkApplicationVersionObserver() const
{
    // The pointer is stored as a plain QObject because the header only forward-declares the class.
    // The downcast holds since the setter below, which takes this very type, is what fills it.
    return static_cast<NetworkApplicationVersionObserver*>(m_networkApplicationVersionObserver.data());
}

void TesselScriptRoot::setNetworkApplicationVersionObserver(NetworkApplicationVersionObserver* observer)
{
    if (networkApplicationVersionObserver() == observer)
        return;
    m_networkApplicationVersionObserver = observer;
    emit networkApplicationVersionObserverChanged();
}

void TesselScriptRoot::setRecordingViewController(const vey::refptr<RecordingViewStateController>& controller)
{
    // Signals even when the same controller is set again, unlike the librarian and job setters.
    m_recordingViewController = controller;
    emit recordingViewControllerChanged();
}

void TesselScriptRoot::setPowerStatusControl(QObject* control)
{
    m_powerStatusControl = control;
    emit powerStatusControlChanged();
}

void TesselScriptRoot::setWifiController(QObject* controller)
{
    if (m_wifiController == controller)
        return;
    m_wifiController = controller;
    emit wifiControllerChanged();
}

QObject* TesselScriptRoot::librarianControllerObject() const
{
    return m_librarianController.get();
}

QObject* TesselScriptRoot::jobControllerObject() const
{
    return m_jobController.data();
}

QObject* TesselScriptRoot::networkApplicationVersionObserverObject() const
{
    return m_networkApplicationVersionObserver.data();
}

bool TesselScriptRoot::getTrackPreviewsFeature() const
{
    qCDebug(lcScriptRoot) << "bool TesselScriptRoot::getTrackPreviewsFeature() const"
                          << ": on";
    return true;
}

bool TesselScriptRoot::createProperty(const QString& path, bool persistent, int type)
{
    // The path is a bare name below the scripted node: "zoom" becomes "/GUI/Scripted/zoom", while
    // "deck/zoom" or a full path is refused because of its slash.
    if (path.contains(QLatin1Char('/'))) {
        qWarning().noquote()
            << QStringLiteral(
                   "The path %1 could not be created, all properties have to start with /GUI/Scripted/!")
                   .arg(path);
        return false;
    }
    const vey::refptr<StateMap> map = lockedMap();
    if (!map)
        return false;
    const QString fullPath = QStringLiteral("/GUI/Scripted/%1").arg(path);
    const vey::refptr<Property> existing = map->findProperty(fullPath);
    // A property that is found but has type -1 counts as not yet created, so it does not block the
    // name.
    if (existing && existing->type() != -1) {
        qWarning().noquote()
            << QStringLiteral("The path %1 could not be created because it already exists").arg(fullPath);
        return false;
    }
    const vey::refptr<TranslatorFactory> factory = map->translatorFactory();
    const State value = factory ? factory->defaultValue(type) : State();
    // A default value of type -1 means that no state can be made for the requested type. The
    // scripted node must also have been set before QML creates its first property.
    if (value.type == -1 || !m_scripted) {
        qWarning().noquote()
            << QStringLiteral("Couldn't create state of type %1 for path %2").arg(type).arg(fullPath);
        return false;
    }
    // The node gets the bare name, not the full path, as it is itself the parent. Keep is passed
    // just for persistent properties.
    return m_scripted->createProperty(path.toStdString(), value, persistent ? StateNode::Keep : 0) != nullptr;
}

QObjProperty* TesselScriptRoot::getProperty(const QString& path)
{
    const vey::refptr<StateMap> map = lockedMap();
    if (!map || !path.startsWith(QLatin1Char('/')))
        return nullptr;
    const vey::refptr<Property> property = map->findProperty(path);
    // The cache is keyed by the property, so repeated calls that find the same property share one
    // wrapper. The reference into the hash lets the assignment below store a new one.
    QObjProperty*& wrapper = m_properties[property.get()];
    if (!wrapper)
        wrapper = new QObjProperty(property, this);
    return wrapper;
}

QObjColorProperty* TesselScriptRoot::getColorProperty(const QString& path)
{
    const vey::refptr<StateMap> map = lockedMap();
    // Refuses just an empty path, whereas getProperty insists on a leading slash.
    if (!map || path.isEmpty())
        return nullptr;
    const vey::refptr<Property> property = map->findProperty(path);
    // Colour wrappers have a cache of their own, so one property can have a plain and a colour
    // wrapper side by side.
    QObjColorProperty*& wrapper = m_colorProperties[property.get()];
    if (!wrapper)
        wrapper = new QObjColorProperty(property, this);
    return wrapper;
}

QString TesselScriptRoot::version() const
{
    return applicationVersion();
}

QString TesselScriptRoot::applicationId() const
{
    // The leading colons pick the free function; without them this method would call itself
    // without end.
    return ::applicationId();
}

QString TesselScriptRoot::productCode() const
{
    return ::productCode();
}

void TesselScriptRoot::setDebugValue(const QString& name, const QString& value)
{
    m_debugValues.insert(name, value);
    // One signal serves the whole table and carries no name, so a listener has to read its value
    // again.
    emit debugValueChanged();
}

QString TesselScriptRoot::debugValue(const QString& name) const
{
    // A name that was not set gives "not set", while one set to an empty text gives that empty
    // text.
    return m_debugValues.value(name, QStringLiteral("not set"));
}

bool TesselScriptRoot::isVEYDJ() const
{
    return isVeyDjConfiguration(lockedMap());
}

bool TesselScriptRoot::isQS41() const
{
    // The colons are needed here because the member's name hides the free function that takes the
    // map.
    return ::isQS41(lockedMap());
}

bool TesselScriptRoot::isSolano() const
{
    return ::isSolano(lockedMap());
}

bool TesselScriptRoot::isQN31() const
{
    return ::isQN31(lockedMap());
}

bool TesselScriptRoot::isQN32() const
{
    return ::isQN32(lockedMap());
}

bool TesselScriptRoot::isQM23() const
{
    return ::isQM23(lockedMap());
}

bool TesselScriptRoot::motorizedPlatters() const
{
    return configMotorizedPlatters(lockedMap());
}

bool TesselScriptRoot::masterlessSync() const
{
    // A variant without a value converts to false, so a missing setting reads as off.
    return StateMap::propertyVariant(lockedMap().get(), QStringLiteral("/Configuration/MasterlessSync"))
        .toBool();
}

QString TesselScriptRoot::micAttenuation() const
{
    return StateMap::propertyVariant(lockedMap().get(), QStringLiteral("/Configuration/MicAttenuation"))
        .toString();
}

QString TesselScriptRoot::configurationName() const
{
    return configName(lockedMap());
}

namespace {
template <class Model> QAbstractItemModel* scriptOwned(Model* model)
{
    // The new models are not stored in this class, so QML's collector is given the task of
    // deleting them.
    QQmlEngine::setObjectOwnership(model, QQmlEngine::JavaScriptOwnership);
    return model;
}
} // namespace

TrackRenderer* TesselScriptRoot::createTrackRenderer()
{
    const vey::refptr<StateMap> map = lockedMap();
    if (!map)
        return nullptr;
    // It deletes itself when its rendering ends; QML's collector must not take it before.
    auto* renderer = new TrackRenderer(map, m_trackDataFactory);
    QQmlEngine::setObjectOwnership(renderer, QQmlEngine::CppOwnership);
    return renderer;
}

DrumPatternRenderer* TesselScriptRoot::createDrumPatternRenderer()
{
    const vey::refptr<StateMap> map = lockedMap();
    if (!map)
        return nullptr;
    // Like the track renderer it ends itself when the sampler pad holds the rendered loop.
    auto* renderer = new DrumPatternRenderer(map);
    QQmlEngine::setObjectOwnership(renderer, QQmlEngine::CppOwnership);
    return renderer;
}

QAbstractItemModel* TesselScriptRoot::getMidiDeviceControlModel(const QString& devicePath)
{
    return scriptOwned(new veyAssignments::ControlModel(lockedMap(), devicePath));
}

QAbstractItemModel* TesselScriptRoot::getMidiAssignmentModel(const QString& devicePath)
{
    return scriptOwned(new veyAssignments::AssignmentModel(lockedMap(), devicePath));
}

QAbstractItemModel* TesselScriptRoot::getStateMapModel(const QString& rootPath, int filter)
{
    Q_UNUSED(filter)
    return scriptOwned(new veyAssignments::StateMapModel(lockedMap(), rootPath));
}

bool TesselScriptRoot::hasCommandLineArgument(const QString& argument) const
{
    return isCommandLineOptionSet(argument);
}

void TesselScriptRoot::quit(QuitReasons::Reason reason, bool force)
{
    // The file is written just when the reason changes: from Poweroff, quit(Reboot) stores 1 and
    // records it, but a second quit(Reboot) or a plain quit() from Poweroff writes nothing. The
    // reason must be stored first, because quitStarted records the stored one.
    if (reason != QuitReasons::reason()) {
        QuitReasons::setReason(reason);
        quitStarted();
    }
    // The bypass has to be in place before the quit property is switched below, so that whoever
    // reacts to the switch already finds it set.
    if (force) {
        m_bypassQuitFilter = true;
        emit bypassQuitFilterChanged();
    }
    const vey::refptr<StateMap> map = lockedMap();
    // Without a map the reason stays recorded, but no quit request is sent.
    if (!map)
        return;
    if (const vey::refptr<TwoStateTranslator> quit =
            translatorCast<TwoStateTranslator>(map->findProperty("/Client/Quit")))
        quit->toggle(true);
}

void TesselScriptRoot::quitStarted()
{
    if (g_armed.load())
        QuitReasons::record();
}

void TesselScriptRoot::quitCancelled()
{
    // The reset also makes a later quit work: quit(Reboot) again differs from the stored reason
    // and so writes the file removed here anew.
    QuitReasons::setReason(QuitReasons::Poweroff);
    QFile file(QuitReasons::reasonFilePath());
    // A missing file is the normal case when no reason was recorded, so only a failed removal is
    // logged.
    if (file.exists() && !file.remove())
        qWarning() << "Failed to remove quit reason file! Error:" << file.errorString();
}

void TesselScriptRoot::crash()
{
    // Ends the process through SIGABRT, without running destructors or exit handlers.
    std::abort();
}

void TesselScriptRoot::freeze()
{
    // Blocks the calling thread for 100,000,000 ms, about 27.8 hours, so its event loop handles
    // nothing in that time.
    QThread::msleep(100000000);
}

void TesselScriptRoot::stateChanged(Property* property)
{
    if (property != m_midiDevices.get())
        return;
    // The device list changes on the controllers' threads; the objects QML reads belong to
    // the GUI thread.
    runOnOwnThread(this, [](TesselScriptRoot* root) { root->rebuildMidiDeviceObjects(); });
}

void TesselScriptRoot::rebuildMidiDeviceObjects()
{
    // Drops this root's references to the old objects; the objects for the current list are made
    // afresh, even for names that were there before.
    m_midiDeviceObjects.clear();
    const vey::refptr<StringListTranslator> devices = translatorCast<StringListTranslator>(m_midiDevices);
    if (!devices)
        return;
    const vey::refptr<StateMap> map = lockedMap();
    for (const QString& name : devices->entries()) {
        vey::refptr<QmlMidiDeviceObject> object = vey::makeRefcounted<QmlMidiDeviceObject>();
        object->setName(name);
        // The objects live by their reference count, so QML's collector must not delete one that
        // the map still holds.
        QQmlEngine::setObjectOwnership(object.get(), QQmlEngine::CppOwnership);
        // Without a state map the object is still listed under its name but follows no property.
        if (map)
            object->setObservedProperty(map->findProperty(
                QStringLiteral("/Client/Assignments/%1/Assignment/SimpleAssignments").arg(name).toUtf8()));
        m_midiDeviceObjects.insert(name, object);
    }
    // The getter looks this name up in the map filled above, so both must be complete before the
    // signal makes QML read again.
    m_currentMidiDevice = devices->string();
    emit qmlMidiDeviceObjectChanged();
}

JobController* TesselScriptRoot::jobController() const
{
    return m_jobController.data();
}
