/*
 * Keeps the streaming logins in step in three places: a map from label to authorisation text, a
 * list model for QML, and a JSON file. m_mutex guards the map, and each change to the map is
 * mirrored in the model under the same lock. saveAccounts takes that lock itself, so it runs after
 * the locked block has ended. selectAccount starts a sign-in with a stored text and notes its
 * label as pending; onLoginSucceeded and onLoginFailed take the outcome. Login and logout also
 * move the librarian's category through the state tree.
 */
#include "library/controllers/StreamingAccountsController.h"

#include "core/statetree/StateMap.h"
#include "core/util/AtomicFile.h"
#include "core/util/OutsideJson.h"
#include "core/util/SysRoot.h"
#include "library/controllers/StreamingProvidersController.h"
#include "streaming/providers/StreamingAccountsFile.h"
#include "streaming/providers/StreamingProvider.h"
#include "translators/StringListTranslator.h"

#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlEngine>

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

} // namespace

int StreamingAccountsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_accounts.size();
}

// An index past the end gives an empty QVariant instead of reaching outside the vector.
QVariant StreamingAccountsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_accounts.size())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::DecorationRole:
        return m_accounts.at(index.row()).first;
    case AuthString:
        // The secret stays in the controller; QML selects accounts by label.
        return QString();
    case Select:
        return 3;
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> StreamingAccountsModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(AuthString, "authString");
    names.insert(Select, "select");
    return names;
}

// Labels stay unique because an existing row is overwritten in place; remove relies on this when
// it stops at the first match.
void StreamingAccountsModel::addOrUpdate(const QString& label, const QString& authString)
{
    for (int row = 0; row < m_accounts.size(); ++row) {
        if (m_accounts.at(row).first == label) {
            m_accounts[row].second = authString;
            emit dataChanged(index(row), index(row));
            return;
        }
    }
    // Qt wants the first and last new row before the vector grows. With two rows stored both are
    // 2, the position the appended row gets.
    beginInsertRows(QModelIndex(), m_accounts.size(), m_accounts.size());
    m_accounts.append({label, authString});
    endInsertRows();
}

void StreamingAccountsModel::remove(const QString& label)
{
    for (int row = 0; row < m_accounts.size(); ++row) {
        if (m_accounts.at(row).first == label) {
            beginRemoveRows(QModelIndex(), row, row);
            m_accounts.remove(row);
            endRemoveRows();
            return;
        }
    }
}

void StreamingAccountsModel::clearQuietly()
{
    m_accounts.clear();
}

QString StreamingAccountsModel::labelAt(int row) const
{
    return row >= 0 && row < m_accounts.size() ? m_accounts.at(row).first : QString();
}

StreamingAccountsController::StreamingAccountsController(vey::INode* parent,
                                                         const vey::refptr<StateMap>& stateMap,
                                                         QObject* qtParent)
    : QObject(qtParent), RefcountedStateNode(parent, "StreamingAccounts", stateMap),
      m_model(std::make_shared<StreamingAccountsModel>()),
      m_filePath(vey::devicePath(QStringLiteral("/media/kb90-internal/StreamingAccounts.json")))
{
    // The shared pointer owns the model. Without explicit C++ ownership the QML engine may treat a
    // parentless object handed to it as its own and delete it.
    QQmlEngine::setObjectOwnership(m_model.get(), QQmlEngine::CppOwnership);
    load();
}

QObject* StreamingAccountsController::modelObject() const
{
    return m_model.get();
}

QMap<QString, QString> StreamingAccountsController::accounts() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_accounts;
}

// A file that cannot be opened leaves the map and the rows as they are. Otherwise both are rebuilt
// from it, and since the map iterates in key order the rows come out sorted by label; accounts
// added later go to the end.
void StreamingAccountsController::load()
{
    // Carried out of the locked block because saveAccounts locks the same non-recursive mutex and
    // would deadlock inside it.
    bool passwordsDropped = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        QFile file(m_filePath);
        if (!file.open(QIODevice::ReadWrite))
            return;
        // Also a file left readable by others by an earlier version.
        file.setPermissions(kOwnerOnly);
        m_accounts.clear();
        m_model->clearQuietly();
        const Streaming::StoredAccounts stored = Streaming::readAccountsFile(file.readAll());
        m_accounts = stored.accounts;
        for (auto account = m_accounts.constBegin(); account != m_accounts.constEnd(); ++account)
            m_model->addOrUpdate(account.key(), account.value());
        passwordsDropped = stored.passwordsDropped;
    }
    // An earlier version kept a password here: it leaves the file as soon as it is seen.
    if (passwordsDropped)
        saveAccounts();
}

void StreamingAccountsController::setProvidersController(StreamingProvidersController* providers)
{
    m_providers = providers;
}

QString StreamingAccountsController::storedAuthString(const QString& accountLabel) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_accounts.value(accountLabel);
}

bool StreamingAccountsController::doesAccountExist(const QString& accountLabel) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_accounts.contains(accountLabel);
}

// Call without m_mutex held. A failed write is just logged: the accounts stay in memory, and the
// next save writes them all again.
void StreamingAccountsController::saveAccounts()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Sign-in secrets: readable by the owner only, and a full disk keeps the accounts saved before.
    QString error;
    if (!writeFileAtomically(m_filePath, Streaming::writeAccountsFile(m_accounts), &error, 0600, true))
        qWarning().noquote() << "Unable to save streaming accounts:" << error;
}

// Picks an entry of a state tree list by its text. A missing property, one that is no string list,
// or an entry the list lacks (indexOf gives -1) changes nothing, and an entry already current is
// not set again.
void StreamingAccountsController::selectCollection(const char* path, const QString& entry)
{
    const QByteArray utf8(path);
    const vey::refptr<StateMap>& map = stateMap();
    if (!map || !map->hasProperty(utf8))
        return;
    const auto list = translatorCast<StringListTranslator>(map->findProperty(utf8));
    if (!list)
        return;
    const int index = list->entries().indexOf(entry);
    if (index >= 0 && index != list->currentIndex())
        list->setCurrentIndex(index);
}

void StreamingAccountsController::setAccountSelected(bool selected)
{
    if (m_accountSelected == selected)
        return;
    m_accountSelected = selected;
    emit accountSelectedChanged(selected);
}

void StreamingAccountsController::onLoginSucceeded(const QString&, const QString& accountLabel,
                                                   const QString& authString)
{
    {
        // Whichever service signed in, no password is ever kept.
        const QString kept = Streaming::withoutPassword(authString);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_accounts.insert(accountLabel, kept);
        m_model->addOrUpdate(accountLabel, kept);
    }
    saveAccounts();
    m_loginPending = false;
    m_pendingLabel.clear();
    setAccountSelected(true);
    selectCollection("/Client/Librarian/CollectionCategories", QStringLiteral("Streaming"));
}

// Acts on a sign-in begun by selectAccount, which is where m_loginPending is set. The signal
// carries no label, so the account to drop is the one noted in m_pendingLabel.
void StreamingAccountsController::onLoginFailed(const QString&, const QString&, bool clearCredentials)
{
    // Only a refusal that asks for it costs the stored account; a network hiccup keeps it.
    if (!clearCredentials || !m_loginPending)
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_accounts.remove(m_pendingLabel) > 0)
            m_model->remove(m_pendingLabel);
    }
    saveAccounts();
    m_loginPending = false;
    m_pendingLabel.clear();
}

// An unknown label changes neither map nor model, but the steps after the removal still run, so
// the selection and the category are reset either way.
void StreamingAccountsController::onLoggedOut(const QString& accountLabel)
{
    // A logged-out account is forgotten even with no services around to tell.
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_accounts.remove(accountLabel) > 0)
            m_model->remove(accountLabel);
    }
    saveAccounts();
    setAccountSelected(false);
    if (const QPointer<StreamingProvidersController> providers = m_providers)
        providers->setActiveProvider(QString());
    selectCollection("/Client/Librarian/CollectionCategories", QStringLiteral("Tessel"));
}

// Works in two passes. A plain call, with both flags false, starts a network check that carries
// the label; a call with networkChecked true then either reports the missing network or goes on to
// sign in.
void StreamingAccountsController::selectAccount(const QString& accountLabel, bool networkChecked,
                                                bool networkIsRunning)
{
    const QPointer<StreamingProvidersController> providers = m_providers;
    if (!providers)
        return;
    if (!networkChecked) {
        providers->checkNetworkConnection(StreamingPingJob::AccountSelection, accountLabel);
        return;
    }
    if (!networkIsRunning) {
        emit providers->showNoNetwork();
        return;
    }
    const QString authString = storedAuthString(accountLabel);
    if (!doesAccountExist(accountLabel))
        return;
    // The stored text names its own service: with "provider" set to X, the service X is looked up
    // and the modal "login:X" opens. Text without a provider, or a name that yields no
    // StreamingProvider, ends the call before anything is marked pending.
    const QJsonObject record = parseOutsideJson(authString.toUtf8()).object();
    const QString name = record.value(QStringLiteral("provider")).toString();
    auto* service = name.isEmpty() ? nullptr : qobject_cast<StreamingProvider*>(providers->getProvider(name));
    if (!service)
        return;
    // Set before loginToService, since a service that answers during the call would otherwise
    // reach onLoginFailed with no pending label to remove.
    m_loginPending = true;
    m_pendingLabel = accountLabel;
    emit providers->showStreamingModal(QStringLiteral("login:") + name,
                                       QStringLiteral("Connecting to ") + name,
                                       QStringLiteral("Establishing connection to ") + name);
    service->loginToService(accountLabel, authString);
}

void StreamingAccountsController::exitStreaming()
{
    selectCollection("/Client/Librarian/Collections", QStringLiteral("Crates"));
    selectCollection("/Client/Librarian/CollectionCategories", QStringLiteral("Tessel"));
}

// Merges one option into the active account's stored record. A record without "configuration" gets
// one, so option a with value 1 is stored as {"configuration":{"a":"1"}} beside the other fields;
// an option of the same name is replaced and the rest stay. Stored text that is no JSON object is
// left untouched.
void StreamingAccountsController::setAccountConfigurationOption(const QString& configOptionName,
                                                                const QString& configOptionValue)
{
    const QPointer<StreamingProvidersController> providers = m_providers;
    if (!providers)
        return;
    auto* active = qobject_cast<StreamingProvider*>(providers->getProvider(providers->activeProviderName()));
    if (!active)
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const QString label = active->accountLabel();
        if (m_accounts.contains(label)) {
            const QJsonDocument stored = parseOutsideJson(m_accounts.value(label).toUtf8());
            if (stored.isObject()) {
                QJsonObject record = stored.object();
                QJsonObject configuration = record.value(QStringLiteral("configuration")).toObject();
                configuration.insert(configOptionName, configOptionValue);
                record.insert(QStringLiteral("configuration"), configuration);
                const QString text = QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Indented));
                m_accounts.insert(label, text);
                m_model->addOrUpdate(label, text);
            }
        }
    }
    // From here on the lock is released, so the service may call back into this controller. It is
    // told of the option even when its account is not stored.
    saveAccounts();
    active->setConfigurationOption(configOptionName, configOptionValue);
}
