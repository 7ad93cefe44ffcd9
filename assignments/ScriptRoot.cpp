#include "assignments/ScriptRoot.h"

#include "assignments/DeviceAdapter.h"

#include "assignments/MidiTypes.h"
#include "assignments/PositionItem.h"
#include "core/statetree/QObjProperty.h"
#include "core/statetree/QThreadAwareProperty.h"
#include "core/statetree/StateMap.h"
#include "translators/TwoStateTranslator.h"
#include "core/util/QuitReasonFile.h"
#include "core/util/ScriptFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QQmlEngine>
#include <QProcess>
#include <QStandardPaths>

#include <atomic>

namespace veyAssignments {
namespace Midi {

namespace {
std::atomic<int> g_exitCode{0};

QMutex g_toolMutex;
QString g_serialNumberTool = QStringLiteral("fw_setenv");

// The tool is a short synchronous call; a hung one must not hold the script forever.
constexpr int SerialToolTimeoutMs = 10000;

} // namespace

QString serialNumberTool()
{
    QMutexLocker lock(&g_toolMutex);
    return g_serialNumberTool;
}

void setSerialNumberTool(const QString& path)
{
    QMutexLocker lock(&g_toolMutex);
    g_serialNumberTool = path;
}

const std::array<quint32, 256>& ScriptRoot::crcTable()
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

quint32 ScriptRoot::crc32(quint32 crc, const char* data, qint64 size)
{
    const auto& table = crcTable();
    crc = ~crc;
    for (qint64 i = 0; i < size; ++i)
        crc = table[(crc ^ uchar(data[i])) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

int processExitCode()
{
    return g_exitCode.load();
}

void setProcessExitCode(int code)
{
    g_exitCode.store(code);
}

ScriptRoot::ScriptRoot(QObject* parent) : QObject(parent) {}

ScriptRoot::ScriptRoot(const vey::refptr<StateMap>& stateMap, QObject* parent)
    : QObject(parent), m_stateMap(stateMap)
{
}

ScriptRoot::~ScriptRoot()
{
    for (auto& entry : m_wrappers)
        delete entry.second;
    for (auto& entry : m_plainWrappers)
        delete entry.second;
}

void ScriptRoot::writeToFile(const QString& filename, const QString& content)
{
    // A script may come from a drive: it writes only inside its controller's script folders.
    const QString path = pathInsideFolders(filename, m_scriptFolders, m_scriptBase);
    if (path.isEmpty()) {
        qCWarning(lcAssignmentsMidiThread())
            << "Not writing outside the controller's script folders:" << filename;
        return;
    }
    scriptWriteToFile(path, content);
}

QString ScriptRoot::readFromFile(const QString& fileName)
{
    return scriptTextFromFile(fileName);
}

void ScriptRoot::setDeviceSerialNumber(const QString& serial)
{
    QProcess process;
    process.start(serialNumberTool(), {QStringLiteral("serial#"), serial});
    if (!process.waitForStarted(SerialToolTimeoutMs)) {
        qCWarning(lcAssignmentsMidiThread())
            << "Could not run" << serialNumberTool() << process.errorString();
        return;
    }
    if (!process.waitForFinished(SerialToolTimeoutMs)) {
        qCWarning(lcAssignmentsMidiThread()) << serialNumberTool() << "did not finish; stopped";
        process.kill();
        process.waitForFinished(1000);
    }
}

uint ScriptRoot::getCrcFromFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    quint32 crc = 0;
    char block[4096];
    for (;;) {
        const qint64 n = file.read(block, sizeof block);
        if (n <= 0)
            break;
        crc = crc32(crc, block, n);
    }
    return crc;
}

bool ScriptRoot::fileExists(const QString& fileName)
{
    return QFileInfo::exists(fileName);
}

int ScriptRoot::fileSize(const QString& fileName)
{
    return int(quint32(quint64(QFileInfo(fileName).size())));
}

QString ScriptRoot::get7BitDataFromFile(const QString& fileName, int position, int length)
{
    if (length % 49 != 0)
        return QStringLiteral("");
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    if (length <= 0 || position < 0 || !file.seek(position))
        return QStringLiteral("");
    const QByteArray data = file.read(length);
    if (data.isEmpty())
        return QStringLiteral("");
    static const char digits[] = "0123456789abcdef";
    const qint64 bits = qint64(data.size()) * 8;
    QString text;
    text.reserve(int((bits + 6) / 7 * 3));
    int group = 0;
    int filled = 0;
    for (qint64 i = 0; i < bits; ++i) {
        if ((uchar(data[int(i / 8)]) >> (i % 8)) & 1)
            group |= 1 << filled;
        if (++filled == 7) {
            text.append(QLatin1Char(digits[group >> 4])).append(QLatin1Char(digits[group & 0xF]));
            text.append(QLatin1Char(' '));
            group = 0;
            filled = 0;
        }
    }
    if (filled > 0) {
        text.append(QLatin1Char(digits[group >> 4])).append(QLatin1Char(digits[group & 0xF]));
        text.append(QLatin1Char(' '));
    }
    return text;
}

void ScriptRoot::setExitCode(int code)
{
    setProcessExitCode(code);
}

int ScriptRoot::exitCode() const
{
    return processExitCode();
}

int ScriptRoot::quitReason() const
{
    return vey::processQuitReason();
}

vey::refptr<Property> ScriptRoot::existingProperty(const QString& path) const
{
    if (!path.startsWith(QLatin1Char('/')) || !m_stateMap)
        return {};
    const QByteArray key = path.toUtf8();
    if (!m_stateMap->hasProperty(key))
        return {};
    return m_stateMap->findProperty(key);
}

QObjProperty* ScriptRoot::getThreadUnawareProperty(const QString& path)
{
    vey::refptr<Property> property = existingProperty(path);
    if (!property)
        return nullptr;
    QObjProperty*& wrapper = m_plainWrappers[property.get()];
    if (!wrapper) {
        wrapper = new QObjProperty(property, nullptr);
        // Handed to scripts without a parent, it would be the engine's to collect while this
        // root still holds it.
        QQmlEngine::setObjectOwnership(wrapper, QQmlEngine::CppOwnership);
    }
    return wrapper;
}

QVector3D ScriptRoot::colorToVector(const QColor& color)
{
    return QVector3D(float(color.redF()), float(color.greenF()), float(color.blueF()));
}

QStringList ScriptRoot::entryList(const QUrl& url, const QStringList& nameFilters, bool recursive)
{
    const QString path = localFileFromUrl(url);
    qCDebug(lcAssignmentsMidiThread())
        << "HOMEPATH:" << QStandardPaths::standardLocations(QStandardPaths::HomeLocation).value(0);
    qCDebug(lcAssignmentsMidiThread()) << "Enumerating:" << path;
    return scriptEntryList(path, nameFilters, recursive);
}

QObject* ScriptRoot::createPositionItem(const QString& path)
{
    if (!m_stateMap)
        return nullptr;
    return new PositionItem(m_stateMap->findProperty(path.toUtf8()), this);
}

void ScriptRoot::destroyPositionItem(QObject* positionItem)
{
    if (positionItem)
        positionItem->deleteLater();
}

QThreadAwareProperty* ScriptRoot::getProperty(const QString& path)
{
    return wrapperOf(existingProperty(path));
}

QThreadAwareProperty* ScriptRoot::wrapperOf(const vey::refptr<Property>& property)
{
    if (!property)
        return nullptr;
    QThreadAwareProperty*& wrapper = m_wrappers[property.get()];
    if (!wrapper)
        wrapper = QThreadAwareProperty::create(property, thread());
    return wrapper;
}

QThreadAwareProperty* ScriptRoot::createProperty(const QString& name, int type)
{
    return m_adapter ? wrapperOf(m_adapter->createProperty(name, type)) : nullptr;
}

void ScriptRoot::quit(int reason, bool force)
{
    if (reason != vey::processQuitReason()) {
        vey::setProcessQuitReason(reason);
        vey::writeQuitReason(reason);
    }
    vey::refptr<TwoStateTranslator> quitSwitch;
    if (m_stateMap && m_stateMap->hasProperty(QByteArray("/Client/Quit")))
        quitSwitch = translatorCast<TwoStateTranslator>(m_stateMap->findProperty("/Client/Quit"));
    if (force || !quitSwitch) {
        QCoreApplication::quit();
        return;
    }
    quitSwitch->toggle(true);
}

} // namespace Midi
} // namespace veyAssignments
