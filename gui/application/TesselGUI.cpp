#include "application/TesselGUI.h"

#include "exchange/HostModel.h"

#include "statetree/StateDeSerializer.h"
#include "statetree/StateMap.h"
#include "statetree/StateSerializer.h"
#include "statetree/StateValue.h"
#include "translators/TwoStateTranslator.h"
#include "util/ApplicationProperties.h"
#include "util/LoggingCategories.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QGuiApplication>
#include <QSGRendererInterface>
#include <QThread>
#include <QTimer>

namespace {

QString statePath(StateMap* map)
{
    const QVariant folder =
        map ? map->propertyVariant(QStringLiteral("/Client/Locations/StatePath")) : QVariant();
    return folder.toString();
}

bool isOn(const vey::refptr<Property>& property)
{
    vey::refptr<TwoStateTranslator> flag = translatorCast<TwoStateTranslator>(property);
    return flag && flag->state();
}

} // namespace

namespace {

// Without a display there is no OpenGL: the scene graph draws in software there.
bool chooseSceneGraph()
{
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    return true;
}

} // namespace

TesselGUI::TesselGUI(const vey::refptr<StateMap>& stateMap,
                     const vey::refptr<veyNetworkExchange::AbstractNetwork>& network)
    : QQuickView((chooseSceneGraph(), nullptr)), RefcountedStateNode(nullptr, "GUI", stateMap)
{
    if (network) {
        m_hostModel = new veyNetworkExchange::HostModel(network);
        m_hostModel->setParent(this);
    }
    if (!stateFilePath().isEmpty())
        StateDeSerializer::fromJson(stateMap, applicationVersion(), stateFilePath());
    const bool launchFullScreen =
        stateMap->propertyVariant(QStringLiteral("/Configuration/LaunchFullScreen")).toBool();
    m_fullScreenActive = createProperty(
        "FullScreenActive", StateValue::makeTwoState(launchFullScreen, launchFullScreen, "No", "Yes", false),
        Keep | Observe);
    m_ecoMode = createProperty("EcoMode", StateValue::makeTwoStateValue("Off", "On", false), Keep);
}

TesselGUI::~TesselGUI()
{
    if (m_quit)
        m_quit->removeObserver(this);
    const QString path = stateFilePath();
    if (stateMap() && !path.isEmpty())
        StateSerializer(stateMap())
            .writeToFile(path, {QString::fromUtf8(propertyPath("")) + QLatin1Char('/')},
                         applicationVersion());
}

QString TesselGUI::stateFilePath() const
{
    const QString folder = statePath(stateMap().get());
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QString::fromLatin1(StateFileName));
}

void TesselGUI::setQuitProperty(const vey::refptr<Property>& quit)
{
    if (m_quit)
        m_quit->removeObserver(this);
    m_quit = quit;
    if (m_quit)
        m_quit->addObserver(this);
}

bool TesselGUI::fullScreenWanted() const
{
    return isOn(m_fullScreenActive);
}

void TesselGUI::stateChanged(Property* property)
{
    if (property == m_quit.get() && isOn(m_quit)) {
        qDebug() << "Starting quit timer: " << QThread::currentThread() << qApp->thread();
        if (QThread::currentThread() != qApp->thread())
            qWarning() << "Quit was called from thread other then main thread!";
        // The timer lives on the main thread, whichever thread asked.
        QMetaObject::invokeMethod(
            qApp, [] { QTimer::singleShot(QuitDelayMs, qApp, &QCoreApplication::quit); },
            Qt::QueuedConnection);
    } else if (property == m_fullScreenActive.get()) {
        onToggleFullScreen(isOn(m_fullScreenActive));
    }
}

void TesselGUI::loadTesselUI()
{
    qCInfo(lcRoot) << "No skin QML is loaded by this build";
}

void TesselGUI::onToggleFullScreen(bool fullScreen)
{
    if (fullScreen == windowStates().testFlag(Qt::WindowFullScreen))
        return;
    if (fullScreen) {
        m_windowStateBeforeFullScreen = windowStates();
        setWindowStates(Qt::WindowFullScreen);
    } else {
        setWindowStates(m_windowStateBeforeFullScreen);
    }
    emit isFullScreenChanged();
}
