#pragma once

#include "core/statetree/StateNode.h"

#include <QAbstractListModel>
#include <QMap>
#include <QObject>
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

// The streaming accounts the user logged in to, kept in "/media/kb90-internal/
// StreamingAccounts.json" (a JSON object from label to authorisation string) so that an
// account can be chosen again without a new login. The file is the owner's alone and is
// replaced whole, never truncated in place, so that a failed save loses nothing.
class StreamingAccountsController : public QObject, public RefcountedStateNode
{
    Q_OBJECT
    Q_PROPERTY(QObject* model READ modelObject CONSTANT)
public:
    StreamingAccountsController(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                                QObject* qtParent = nullptr);

    StreamingAccountsModel* model() const { return m_model.get(); }
    QObject* modelObject() const;
    QMap<QString, QString> accounts() const;
    QString filePath() const { return m_filePath; }

    // Reads the file again (a missing one is created empty, owner only).
    void load();

public slots:
    void onLoginSucceeded(const QString& providerName, const QString& accountLabel,
                          const QString& authString);
    void onLoginFailed(const QString& providerName, const QString& reason, bool clearCredentials);
    void onLoggedOut(const QString& accountLabel);
    // The stored authorisation of an account; "" for an unknown label.
    QString selectAccount(const QString& accountLabel) const;

private:
    bool save();

    std::shared_ptr<StreamingAccountsModel> m_model;
    QMap<QString, QString> m_accounts;
    mutable std::mutex m_mutex;
    QString m_filePath;
};
