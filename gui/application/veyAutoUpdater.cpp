#include "gui/application/veyAutoUpdater.h"

#include "core/statetree/SimpleFilter.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "translators/ByteArrayTranslator.h"
#include "translators/StringListTranslator.h"
#include "translators/TwoStateTranslator.h"
#include "core/util/VersionStrings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDesktopServices>
#include <QDomDocument>
#include <QFile>
#include <QFutureWatcher>
#include <QRegularExpression>
#include <QtConcurrent>

#include <algorithm>

namespace {

QString appProperty(const char* name)
{
    return QCoreApplication::instance() ? qApp->property(name).toString() : QString();
}

State twoState(const char* off, const char* on, bool state)
{
    return StateValue::makeTwoState(state, state, off, on, false);
}

// x is newer than y.
bool newer(const QString& x, const QString& y)
{
    return compareVersionStrings(y, x) == 1;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

veyAutoUpdater::veyAutoUpdater(vey::INode* parent, const vey::refptr<StateMap>& stateMap)
    : QObject(nullptr), RefcountedStateNode(parent, "AutoUpdate", stateMap),
      m_applicationId(appProperty("ApplicationID")), m_displayName(appProperty("ApplicationDisplayName")),
      m_version(appProperty("Version")), m_repositoryVersion(appProperty("RepositoryVersion")),
      m_updateServerUrl(appProperty("UpdateServerUrl"), QUrl::TolerantMode),
      m_defaultWebPage(appProperty("DefaultUpdateWebPage"), QUrl::TolerantMode),
      m_filter(vey::makeRefcounted<SimpleFilter>(false))
{
    const auto filtered = [this](const vey::refptr<Property>& property) {
        if (property)
            property->addFilter(m_filter.get());
        return property;
    };
    createProperty("GitHashString", StateValue::makeString(m_repositoryVersion));
    createProperty("VersionString", StateValue::makeString(m_version));
    m_lastChecked = filtered(createProperty("LastChecked", StateValue::makeEmptyString(), Keep));
    m_checking = filtered(createProperty("CheckingUpdateServer", twoState("Idle", "Checking", false)));
    m_updateAvailable =
        filtered(createProperty("UpdateAvailable", twoState("Not available", "Available", false), Keep));
    m_cancelUpdate =
        createProperty("CancelUpdate", StateValue::makeActionTriggerValue("Idle", "Action"), Observe);
    m_checkForUpdates =
        createProperty("CheckForUpdates", StateValue::makeActionTriggerValue("Idle", "Action"), Observe);
    m_checkQuiet =
        createProperty("CheckForUpdatesQuiet", StateValue::makeActionTriggerValue("Idle", "Action"), Observe);
    m_checkFile = createProperty("CheckFileForUpdates", StateValue::makeEmptyString(), Observe);
    m_download =
        createProperty("DownloadUpdate", StateValue::makeActionTriggerValue("Idle", "Action"), Observe);
    m_webPage =
        filtered(createProperty("UpdateWebPageUrl", StateValue::makeString(m_defaultWebPage.toString())));
    m_skip = createProperty("SkipUpdate", StateValue::makeEmptyString(), Observe);
    m_unskip = createProperty("UnSkipUpdate", StateValue::makeEmptyString(), Observe);
    m_latestVersion = filtered(createProperty("LatestVersion", StateValue::makeEmptyString(), Keep));
    m_ignoredList = filtered(createProperty("IgnoredUpdatesList", StateValue::makeEmptyString(), Keep));
    const QString stored = text(m_ignoredList);
    const QStringList ignored = stored.isEmpty() ? QStringList() : stored.split(QLatin1Char(','));
    m_ignored = filtered(
        createProperty("IgnoredUpdates", StateValue::fromQStringListWithIndex(0, 0, ignored, false)));
    m_latestIgnored = filtered(createProperty("LatestVersionIgnored", twoState("No", "Yes", false), Keep));
    m_hasIgnored = filtered(createProperty("HasIgnoredUpdates", twoState("No", "Yes", false), Keep));
    m_resetIgnored = createProperty("ResetIgnoredUpdates", StateValue::makeEmptyActionTrigger(), Observe);
    m_autoCheck = createProperty("AutoCheckForUpdates", twoState("No", "Yes", true), Observe | Keep);
    m_updatesXml = filtered(createProperty("UpdatesXML", StateValue::allocate(StateTag::ByteArray, 0)));
    m_lastError = filtered(createProperty("LastError", StateValue::makeEmptyString()));

    // Settles the kept state after a software update.
    evaluateVersion(m_version);
    connect(&m_network, &QNetworkAccessManager::finished, this, &veyAutoUpdater::requestFinished);
}

veyAutoUpdater::~veyAutoUpdater()
{
    disconnect(&m_network, &QNetworkAccessManager::finished, this, &veyAutoUpdater::requestFinished);
    for (const vey::refptr<Property>& property :
         {m_lastChecked, m_checking, m_updateAvailable, m_webPage, m_latestVersion, m_ignoredList, m_ignored,
          m_latestIgnored, m_hasIgnored, m_updatesXml, m_lastError})
        if (property)
            property->removeFilter(m_filter.get());
}

QString veyAutoUpdater::text(const vey::refptr<Property>& property) const
{
    return property && property->translator() ? property->translator()->string() : QString();
}

bool veyAutoUpdater::isOn(const vey::refptr<Property>& property) const
{
    const vey::refptr<TwoStateTranslator> flag = translatorCast<TwoStateTranslator>(property);
    return flag && flag->state();
}

void veyAutoUpdater::writeText(const vey::refptr<Property>& property, const QString& value)
{
    if (!property || !property->translator())
        return;
    m_filter->setAccepting(true);
    property->translator()->setStringValue(value);
    m_filter->setAccepting(false);
}

void veyAutoUpdater::writeFlag(const vey::refptr<Property>& property, bool on)
{
    const vey::refptr<TwoStateTranslator> flag = translatorCast<TwoStateTranslator>(property);
    if (!flag)
        return;
    m_filter->setAccepting(true);
    flag->toggle(on);
    m_filter->setAccepting(false);
}

void veyAutoUpdater::writeBytes(const vey::refptr<Property>& property, const QByteArray& bytes)
{
    const vey::refptr<ByteArrayTranslator> translator = translatorCast<ByteArrayTranslator>(property);
    if (!translator)
        return;
    m_filter->setAccepting(true);
    translator->setByteArray(bytes);
    m_filter->setAccepting(false);
}

void veyAutoUpdater::checkForUpdates(bool quiet)
{
    if (quiet) {
        if (!isOn(m_autoCheck))
            return;
        if (m_reply) {
            m_reply->abort();
            dropReply();
        }
    } else if (m_reply) {
        return;
    }
    // Names under ".invalid" never resolve; asking a name server for one is pointless.
    const QString host = m_updateServerUrl.host();
    if (host == QLatin1String("invalid") || host.endsWith(QLatin1String(".invalid"))) {
        writeText(m_lastError, QStringLiteral("Host %1 not found").arg(host));
        writeFlag(m_checking, false);
        return;
    }
    m_reply = m_network.get(QNetworkRequest(m_updateServerUrl));
    if (!m_reply) {
        writeText(m_lastError, QStringLiteral("QNetworkReply is null"));
        writeFlag(m_checking, false);
        return;
    }
    connect(m_reply, SIGNAL(error(QNetworkReply::NetworkError)), this,
            SLOT(onError(QNetworkReply::NetworkError)));
    writeFlag(m_checking, true);
}

void veyAutoUpdater::checkForUpdates(const QString& path)
{
    if (path.isEmpty())
        return;
    auto* watcher = new QFutureWatcher<QByteArray>(this);
    connect(watcher, &QFutureWatcher<QByteArray>::finished, this, [this, watcher] {
        onReadXMLFromFileFinished(watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run(readFile, path));
}

void veyAutoUpdater::checkForUpdates(const char* xmlData)
{
    if (xmlData)
        parseUpdateXml(QByteArray(xmlData));
}

void veyAutoUpdater::dropReply()
{
    if (!m_reply)
        return;
    m_reply->deleteLater();
    m_reply = nullptr;
}

void veyAutoUpdater::onError(QNetworkReply::NetworkError)
{
    if (!m_reply)
        return;
    writeText(m_lastError, m_reply->errorString());
    dropReply();
    writeFlag(m_checking, false);
}

void veyAutoUpdater::requestFinished(QNetworkReply* reply)
{
    if (!reply || reply != m_reply)
        return;
    if (reply->error() != QNetworkReply::NoError) {
        writeText(m_lastError, reply->errorString());
    } else {
        writeText(m_lastError, QString());
        const QByteArray body = reply->readAll();
        const vey::refptr<ByteArrayTranslator> stored = translatorCast<ByteArrayTranslator>(m_updatesXml);
        if (parseUpdateXml(body) && stored && stored->byteArray() != body)
            writeBytes(m_updatesXml, body);
    }
    dropReply();
    writeFlag(m_checking, false);
}

void veyAutoUpdater::onReadXMLFromFileFinished(const QByteArray& byteArray)
{
    if (!byteArray.isEmpty())
        parseUpdateXml(byteArray);
}

bool veyAutoUpdater::parseUpdateXml(const QByteArray& data)
{
    QDomDocument document;
    QString message;
    int line = 0;
    int column = 0;
    if (!document.setContent(data, &message, &line, &column)) {
        qWarning() << "VEYAutoUpdater read error:" << message << "at line:" << line << "column:" << column;
        return false;
    }
    const QDomElement root = document.documentElement();
    if (root.isNull())
        return false;
    QDomElement application = root.firstChildElement(QStringLiteral("application"));
    for (;; application = application.nextSiblingElement()) {
        if (application.isNull() || application.tagName() != QLatin1String("application"))
            return false;
        if (application.attribute(QStringLiteral("id")) == m_applicationId)
            break;
    }
    const QDomElement newest = application.firstChildElement(QStringLiteral("newest"));
    // The builds must come first under "newest".
    QDomElement version = newest.firstChildElement();
    if (newest.isNull() || version.isNull() || version.tagName() != QLatin1String("version"))
        return false;
    for (; !version.isNull() && version.tagName() == QLatin1String("version");
         version = version.nextSiblingElement()) {
        if (version.attribute(QStringLiteral("platform")) != QLatin1String("linux"))
            continue;
        const QString candidate = version.attribute(QStringLiteral("number"));
        const QDomElement page = version.firstChildElement(QStringLiteral("page"));
        const QUrl url = page.isNull() ? m_defaultWebPage
                                       : QUrl(page.attribute(QStringLiteral("url")), QUrl::TolerantMode);
        writeText(m_webPage, url.toString());
        if (!candidate.isEmpty())
            evaluateVersion(candidate);
        break;
    }
    writeText(m_lastChecked, QDateTime::currentDateTime().toString(QStringLiteral("ddd MMM d yyyy")));
    return true;
}

QStringList veyAutoUpdater::ignoredVersions() const
{
    const vey::refptr<StringListTranslator> list = translatorCast<StringListTranslator>(m_ignored);
    return list ? list->entries() : QStringList();
}

bool veyAutoUpdater::isVersionIgnored(const QString& version) const
{
    return ignoredVersions().contains(version);
}

bool veyAutoUpdater::hasIgnoredVersions() const
{
    return !ignoredVersions().isEmpty();
}

void veyAutoUpdater::setLatestVersion(const QString& version)
{
    static const QRegularExpression dotted(QStringLiteral("^\\d+(\\.\\d+)*$"));
    if (version.isEmpty() || dotted.match(version).hasMatch())
        writeText(m_latestVersion, version);
}

void veyAutoUpdater::setUpdateAvailable(bool on)
{
    writeFlag(m_updateAvailable, on);
}

void veyAutoUpdater::setLatestVersionIgnored(bool on)
{
    writeFlag(m_latestIgnored, on);
}

void veyAutoUpdater::setHasIgnoredUpdates(bool on)
{
    writeFlag(m_hasIgnored, on);
}

void veyAutoUpdater::setIgnoredUpdates(const QStringList& versions)
{
    if (const vey::refptr<StringListTranslator> list = translatorCast<StringListTranslator>(m_ignored)) {
        m_filter->setAccepting(true);
        list->setEntries(versions);
        m_filter->setAccepting(false);
    }
    writeText(m_ignoredList, versions.join(QLatin1Char(',')));
}

void veyAutoUpdater::afterIgnoredChange()
{
    setLatestVersionIgnored(isVersionIgnored(text(m_latestVersion)));
    setHasIgnoredUpdates(hasIgnoredVersions());
}

void veyAutoUpdater::evaluateVersion(const QString& version)
{
    if (!isDottedVersion(version))
        return;
    const QString latest = text(m_latestVersion);
    const QStringList ignored = ignoredVersions();
    const QString lastIgnored = ignored.isEmpty() ? QString() : ignored.last();
    if (newer(version, m_version)) {
        if (newer(version, latest) && !newer(lastIgnored, version)) {
            setLatestVersion(version);
            setLatestVersionIgnored(isVersionIgnored(version));
            setUpdateAvailable(true);
        }
        return;
    }
    if (!latest.isEmpty() && newer(latest, m_version))
        return;
    if (!latest.isEmpty() || version == m_version) {
        if (newer(version, latest)) {
            setLatestVersion(version);
            setLatestVersionIgnored(isVersionIgnored(version));
        }
        setUpdateAvailable(false);
    }
}

void veyAutoUpdater::cancel()
{
    if (m_reply) {
        m_reply->abort();
        dropReply();
    }
    writeFlag(m_checking, false);
}

void veyAutoUpdater::stateChanged(Property* property)
{
    // Actions run on their rising edge and are put back at once.
    const auto fired = [this, property](const vey::refptr<Property>& action) {
        if (property != action.get() || !isOn(action))
            return false;
        writeFlag(action, false);
        return true;
    };
    if (fired(m_cancelUpdate)) {
        cancel();
    } else if (fired(m_checkForUpdates)) {
        checkForUpdates(false);
    } else if (fired(m_checkQuiet)) {
        checkForUpdates(true);
    } else if (fired(m_download)) {
        const QUrl page(text(m_webPage), QUrl::TolerantMode);
        if (page.isValid())
            QDesktopServices::openUrl(page);
    } else if (fired(m_resetIgnored)) {
        setIgnoredUpdates({});
        setLatestVersionIgnored(false);
        setHasIgnoredUpdates(false);
    } else if (property == m_checkFile.get()) {
        const QString path = text(m_checkFile);
        if (!path.isEmpty()) {
            checkForUpdates(path);
            writeText(m_checkFile, QString());
        }
    } else if (property == m_skip.get()) {
        const QString version = text(m_skip);
        if (!isDottedVersion(version))
            return;
        QStringList versions = ignoredVersions();
        if (!versions.contains(version)) {
            versions.append(version);
            std::stable_sort(versions.begin(), versions.end(),
                             [](const QString& a, const QString& b) { return newer(b, a); });
            setIgnoredUpdates(versions);
        }
        writeText(m_skip, QString());
        afterIgnoredChange();
    } else if (property == m_unskip.get()) {
        const QString version = text(m_unskip);
        if (!isDottedVersion(version))
            return;
        QStringList versions = ignoredVersions();
        versions.removeAll(version);
        setIgnoredUpdates(versions);
        writeText(m_unskip, QString());
        afterIgnoredChange();
    }
}
