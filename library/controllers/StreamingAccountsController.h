#pragma once

#include "core/statetree/StateNode.h"

#include <QAbstractListModel>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>

#include <memory>
#include <mutex>
#include <utility>

// The stored streaming accounts as rows: label (roles 0 and 1), authorisation (role 6, never
// shown: it is a login secret) and the account state (role 7, 3 for a row as added).
class StreamingAccountsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles
    {
        AuthString = 6,
        Select = 7,
    };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Replaces the row of the label, or appends one.
    void addOrUpdate(const QString& label, const QString& authString);
    void remove(const QString& label);
    // Empties the rows without a reset (no view is attached yet).
    void clearQuietly();
    QString labelAt(int row) const;

private:
    QVector<std::pair<QString, QString>> m_accounts;
};

class StreamingProvidersController;

// The streaming accounts the user logged in to, kept in "/media/kb90-internal/
// StreamingAccounts.json" (a JSON object from label to authorisation string) so that an
// account can be chosen again without a new login. The file is the owner's alone and is
// replaced whole, never truncated in place, so that a failed save loses nothing.
class StreamingAccountsController : public QObject, public RefcountedStateNode
{
    Q_OBJECT
    Q_PROPERTY(QObject* model READ modelObject CONSTANT)
    Q_PROPERTY(bool accountSelected READ accountSelected NOTIFY accountSelectedChanged FINAL)
public:
    StreamingAccountsController(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                                QObject* qtParent = nullptr);

    StreamingAccountsModel* model() const { return m_model.get(); }
    QObject* modelObject() const;
    QMap<QString, QString> accounts() const;
    QString filePath() const { return m_filePath; }

    // Reads the file again (a missing one is created empty, owner only).
    void load();
    // The services the stored accounts sign in to, and the screens' modals.
    void setProvidersController(StreamingProvidersController* providers);
    bool accountSelected() const { return m_accountSelected; }
    bool isLoginPending() const { return m_loginPending; }
    // The stored authorisation of an account; "" for an unknown label.
    QString storedAuthString(const QString& accountLabel) const;
    void saveAccounts();

signals:
    void accountSelectedChanged(bool accountSelected);

public slots:
    void onLoginSucceeded(const QString& providerName, const QString& accountLabel,
                          const QString& authString);
    void onLoginFailed(const QString& providerName, const QString& reason, bool clearCredentials);
    void onLoggedOut(const QString& accountLabel);
    // Signs in again with a stored account, once the network answered.
    Q_INVOKABLE void selectAccount(const QString& accountLabel, bool networkChecked = false,
                                   bool networkIsRunning = false);
    Q_INVOKABLE bool doesAccountExist(const QString& accountLabel) const;
    // Back to the player's own library; nobody is logged out.
    Q_INVOKABLE void exitStreaming();
    // A service option kept with the active service's account, and handed to the service.
    Q_INVOKABLE void setAccountConfigurationOption(const QString& configOptionName,
                                                   const QString& configOptionValue);

private:
    void selectCollection(const char* path, const QString& entry);
    void setAccountSelected(bool selected);

    std::shared_ptr<StreamingAccountsModel> m_model;
    QMap<QString, QString> m_accounts;
    mutable std::mutex m_mutex;
    QString m_filePath;
    QPointer<StreamingProvidersController> m_providers;
    bool m_accountSelected = false;
    bool m_loginPending = false;
    QString m_pendingLabel;
};
