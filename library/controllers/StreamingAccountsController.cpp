#include "library/controllers/StreamingAccountsController.h"

#include "core/util/AtomicFile.h"
#include "core/util/OutsideJson.h"
#include "core/util/SysRoot.h"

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

void StreamingAccountsModel::addOrUpdate(const QString& label, const QString& authString)
{
    for (int row = 0; row < m_accounts.size(); ++row) {
        if (m_accounts.at(row).first == label) {
            m_accounts[row].second = authString;
            emit dataChanged(index(row), index(row));
            return;
        }
    }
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

void StreamingAccountsController::load()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadWrite))
        return;
    // Also a file left readable by others by an earlier version.
    file.setPermissions(kOwnerOnly);
    m_accounts.clear();
    m_model->clearQuietly();
    const QVariantMap members = parseOutsideJson(file.readAll()).object().toVariantMap();
    for (auto member = members.constBegin(); member != members.constEnd(); ++member) {
        m_accounts.insert(member.key(), member.value().toString());
        m_model->addOrUpdate(member.key(), member.value().toString());
    }
}

bool StreamingAccountsController::save()
{
    QJsonObject object;
    for (auto account = m_accounts.constBegin(); account != m_accounts.constEnd(); ++account)
        object.insert(account.key(), account.value());
    // Sign-in secrets: readable by the owner only, and a full disk keeps the accounts saved before.
    QString error;
    if (!writeFileAtomically(m_filePath, QJsonDocument(object).toJson(), &error, 0600, true)) {
        qWarning().noquote() << "Unable to save streaming accounts:" << error;
        return false;
    }
    return true;
}

void StreamingAccountsController::onLoginSucceeded(const QString&, const QString& accountLabel,
                                                   const QString& authString)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_accounts.insert(accountLabel, authString);
    m_model->addOrUpdate(accountLabel, authString);
    save();
}

void StreamingAccountsController::onLoginFailed(const QString&, const QString&, bool) {}

void StreamingAccountsController::onLoggedOut(const QString& accountLabel)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_accounts.remove(accountLabel) == 0)
        return;
    m_model->remove(accountLabel);
    save();
}

QString StreamingAccountsController::selectAccount(const QString& accountLabel) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_accounts.value(accountLabel);
}
