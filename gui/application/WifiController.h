#pragma once

#include "core/statetree/StateNode.h"
#include "platform/connectionmanager/ConnectionManager.h"

#include <QObject>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <QString>
#include <QVariantMap>
#include <QVector>

#include <memory>
#include <mutex>
#include <vector>

// Shows only the row the GUI has selected ("SelectionIndex").
class WifiSelectedModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    int selectedRow() const { return m_selectedRow; }
    // True when the row changed (the filter then needs invalidating).
    bool setSelectedRow(int row);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    int m_selectedRow = 0;
};

// Shows only the connected networks.
class WifiConnectedModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit WifiConnectedModel(TechnologyModel* source, QObject* parent = nullptr);
    // The technology model's row count when last looked at (the rescan rule).
    int lastRowCount() const { return m_lastRowCount; }
    void setLastRowCount(int count) { m_lastRowCount = count; }
    using QSortFilterProxyModel::invalidate;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    int m_lastRowCount = 0;
};

// The state node "Wifi": lists the networks, connects to the one chosen with every other
// network's automatic connection held off meanwhile, carries the passphrase between the
// connection manager's request and the GUI's dialog whichever comes first, retries a lost
// attempt a bounded number of times and reconnects the network connected last when it shows up.
class WifiController : public QObject, public RefcountedStateNode
{
    Q_OBJECT
    Q_PROPERTY(int modelEntryCount READ modelEntryCount NOTIFY modelEntryCountChanged)
    Q_PROPERTY(QObject* wifiTechnology READ wifiTechnology NOTIFY wifiTechnologyChanged)

public:
    static constexpr int kRetries = 5;

    // The agent is made here when none is given.
    WifiController(vey::INode* parent, const vey::refptr<StateMap>& stateMap, TechnologyModel* model,
                   UserAgent* agent = nullptr);
    ~WifiController() override;

    TechnologyModel* model() const { return m_model; }
    Q_INVOKABLE QObject* getModel() const { return m_model; }
    Q_INVOKABLE QObject* getSelectedModel() const { return m_selectedModel.get(); }
    Q_INVOKABLE QObject* getConnectedModel() const { return m_connectedModel.get(); }
    UserAgent* userAgent() const { return m_agent; }
    // The row count the GUI sees; held while the model is being worked through.
    int modelEntryCount() const { return m_entryCount; }
    Q_INVOKABLE void inhibitModelEntryCountChanges();
    Q_INVOKABLE void allowModelEntryCountChanges();
    int inhibitCount() const;
    int retriesLeft() const { return m_retriesLeft; }

    // Connects the service of the selected row.
    Q_INVOKABLE virtual void selectWifi();
    Q_INVOKABLE void selectWifi(const QString& path, bool resetRetryCounter = false);
    // The password entered in the dialog.
    Q_INVOKABLE void connect(const QString& password);
    Q_INVOKABLE void disconnect() { disconnectSelected(); }
    Q_INVOKABLE void enteringPasswordCanceled() { enableAutoConnect(); }
    Q_INVOKABLE void abortPasswordConnectionRequest();
    Q_INVOKABLE void forgetWifi();
    Q_INVOKABLE int serviceRole() const { return TechnologyModel::ServiceRole; }
    Q_INVOKABLE int indexOfActiveWifi();
    Q_INVOKABLE void reinitializeWifi(const QString& path, const QString& password);
    Q_INVOKABLE void enableWifi();
    Q_INVOKABLE void disableWifi();
    NetworkTechnology* wifiTechnology() const { return NetworkManager::instance()->getTechnology("wifi"); }

    void stateChanged(Property* property) override;

public slots:
    void checkForReconnect(const QModelIndex& parent, int first, int last);
    void onUserInputRequested(const QString& servicePath, const QVariantMap& fields);
    void onUserInputCanceled();
    void onErrorReported(const QString& servicePath, const QString& error);
    void onNetworkServiceConnectedChanged(bool connected);
    void onNetworkServiceStateChanged(const QString& state);

signals:
    void modelEntryCountChanged(int count);
    void loginFailed(const QString& reason);
    void loginSucceeded();
    void wifiTechnologyChanged();

protected:
    // Disconnects the selected row.
    Q_INVOKABLE virtual void disconnectSelected();

private:
    class Hold;
    void updateEntryCount();
    // A shrinking list down to the connected networks alone asks for a scan.
    void applyRescanRule();
    void enableAutoConnect();
    NetworkService* serviceAt(int row) const;
    int selectedRow() const;
    void setSelectedRow(int row);
    void setDialogShown(bool shown);
    void setTechnologyPowered(const QString& path, bool powered);
    bool dialogShown() const;

    QPointer<TechnologyModel> m_model;
    std::unique_ptr<WifiSelectedModel> m_selectedModel;
    std::unique_ptr<WifiConnectedModel> m_connectedModel;
    QPointer<UserAgent> m_agent;
    std::unique_ptr<UserAgent> m_ownAgent;
    vey::refptr<Property> m_selectionIndex;
    vey::refptr<Property> m_select;
    vey::refptr<Property> m_showPasswordDialog;
    vey::refptr<Property> m_disableWifi;
    vey::refptr<Property> m_lastConnected;
    vey::refptr<Property> m_showInformationDialog;
    vey::refptr<Property> m_autoConnectToReenable;
    QString m_password;
    bool m_passwordPending = false;
    QString m_selectedPath;
    QPointer<NetworkService> m_selectedService;
    bool m_selectedWasNotFavorite = false;
    bool m_connectRequested = false;
    int m_retriesLeft = kRetries;
    std::vector<QPointer<NetworkService>> m_disabledAutoConnects;
    mutable std::recursive_mutex m_inhibitMutex;
    int m_inhibit = 0;
    std::unique_ptr<Hold> m_selectionHold;
    int m_entryCount = 0;
};
