#include "app/shell/DebugController.h"

#include "core/statetree/StateDeSerializer.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateSerializer.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/Translator.h"
#include "core/thread/ThreadHop.h"
#include "core/util/SysRoot.h"

#include <QFile>
#include <QJsonDocument>
#include <QMetaObject>
#include <QThread>

namespace {

// The filter function reaches the controller through this; Qt may call it on any thread.
std::atomic<DebugController*> g_controller{nullptr};

constexpr QtMsgType SwitchOrder[] = {QtInfoMsg, QtDebugMsg, QtWarningMsg, QtCriticalMsg};

} // namespace

DebugController::DebugController(const vey::refptr<StateMap>& stateMap, const QString& stateFilePath)
    : RefcountedStateNode(nullptr, "Debug", stateMap),
      m_stateFilePath(stateFilePath.isEmpty() ? defaultStateFilePath() : stateFilePath),
      m_restorer(std::make_unique<StateDeSerializer>(stateMap, QString::fromLatin1(StateFileVersion)))
{
    qRegisterMetaType<QLoggingCategory*>("QLoggingCategory*");
    QFile file(m_stateFilePath);
    if (file.exists() && file.open(QIODevice::ReadOnly)) {
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        if (document.isObject() && m_restorer->load(document.object()))
            m_stored = document.object().value(QStringLiteral("data")).toObject();
        else
            qWarning() << "Debug state file not taken:" << m_stateFilePath;
    }
    // The filter in force is taken first (Qt's own stands in meanwhile), so that ours can
    // call it from its very first call on: installing calls it with every category there is.
    m_previousFilter.store(QLoggingCategory::installFilter(nullptr));
    g_controller.store(this);
    QLoggingCategory::installFilter(&DebugController::filterCategory);
}

DebugController::~DebugController()
{
    QLoggingCategory::installFilter(m_previousFilter.load());
    g_controller.store(nullptr);
    if (stateMap())
        StateSerializer(stateMap())
            .writeToFile(m_stateFilePath, {QStringLiteral("/Debug/")}, QString::fromLatin1(StateFileVersion));
    m_categories.clear();
}

QString DebugController::defaultStateFilePath()
{
    return vey::devicePath(QStringLiteral("/media/kb90-internal/TesselDebugState.json"));
}

QString DebugController::switchText(const QLoggingCategory* category)
{
    QString text;
    for (QtMsgType type : SwitchOrder)
        text += category->isEnabled(type) ? QLatin1Char('1') : QLatin1Char('0');
    return text;
}

void DebugController::filterCategory(QLoggingCategory* category)
{
    DebugController* controller = g_controller.load();
    if (!controller)
        return;
    // The rules file first, then the switch over it.
    if (const QLoggingCategory::CategoryFilter previous = controller->m_previousFilter.load())
        previous(category);
    // Qt holds its category registry locked while it calls the filter, and making a switch
    // may bring a new category into being, which would wait for that lock for ever: the
    // switch is always made from the event loop, even on the controller's own thread.
    QMetaObject::invokeMethod(controller, "initCategory", Qt::QueuedConnection,
                              Q_ARG(QLoggingCategory*, category));
}

void DebugController::initCategory(QLoggingCategory* category)
{
    if (!category)
        return;
    const std::string name = category->categoryName();
    const vey::refptr<Property> property =
        createProperty(name, StateValue::makeString(switchText(category)), Observe | Keep);
    if (!property)
        return;
    const QString path = QString::fromUtf8(propertyPath(name));
    if (!m_restored.contains(path)) {
        m_restored.insert(path);
        m_restorer->restoreProperty(m_stored, QStringLiteral("/"), path, property->currentValue());
    }
    m_categories.insert(property.get(), category);
    onPropertyChanged(property.get());
}

void DebugController::stateChanged(Property* property)
{
    // Switches are written from any thread (a remote tool, a script); the map of categories
    // belongs to this one.
    const vey::refptr<Property> changed(property);
    runOnThreadOf(this, [this, changed] { onPropertyChanged(changed.get()); });
}

void DebugController::onPropertyChanged(Property* property)
{
    QLoggingCategory* category = m_categories.value(property, nullptr);
    const vey::refptr<Translator> translator = property ? property->translator() : vey::refptr<Translator>();
    if (!category || !translator)
        return;
    const QString text = translator->string();
    if (text.size() != 4)
        return;
    for (int i = 0; i < 4; ++i)
        category->setEnabled(SwitchOrder[i], text.at(i) == QLatin1Char('1'));
}
