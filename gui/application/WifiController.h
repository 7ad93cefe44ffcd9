#pragma once

#include "core/statetree/StateNode.h"

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QVector>

#include <memory>
#include <mutex>
#include <vector>

// One Wi-Fi network as the connection manager lists it, identified by its object path. The
// connection manager's client library is not on every machine the program is built on; this is
// the part of its service object the controller uses. As with the daemon, a write only sends a
// change: the cached value follows when the daemon reports it (here, on the next turn of the
// event loop, which is what the in-memory connection manager does).
class NetworkService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString path READ path CONSTANT)
    Q_PROPERTY(QString name READ name NOTIFY propertiesChanged)
    Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged)
    Q_PROPERTY(bool autoConnect READ autoConnect WRITE setAutoConnect NOTIFY autoConnectChanged)

public:
    explicit NetworkService(const QString& path, QObject* parent = nullptr);

    QString path() const { return m_path; }
    QString name() const { return m_properties.value(QStringLiteral("Name")).toString(); }
    bool favorite() const { return m_properties.value(QStringLiteral("Favorite")).toBool(); }
    QString error() const { return m_properties.value(QStringLiteral("Error")).toString(); }
    QString state() const
    {
        return m_properties.value(QStringLiteral("State"), QStringLiteral("idle")).toString();
    }
    bool connected() const { return m_connected; }
    bool connecting() const;
    bool autoConnect() const { return m_properties.value(QStringLiteral("AutoConnect")).toBool(); }
    // Sends the change to the daemon; the cached value follows later.
    virtual void setAutoConnect(bool autoConnect);
    // The service's cached property map ("AutoConnect", "Favorite", "Name", "Error", "State").
    QVariantMap properties() const { return m_properties; }
    void setProperties(const QVariantMap& properties) { m_properties = properties; }
    void setConnected(bool connected);
    // What the daemon reports: the cache takes the values and the changes are signalled.
    void report(const QVariantMap& changed);

    virtual void requestConnect() { ++m_connectRequests; }
    virtual void requestDisconnect() { ++m_disconnectRequests; }
    // The daemon forgets the network and its credentials.
    virtual void remove() { ++m_removeRequests; }
    int connectRequests() const { return m_connectRequests; }
    int disconnectRequests() const { return m_disconnectRequests; }
    int removeRequests() const { return m_removeRequests; }
    // Every auto-connect value sent to the daemon, in order.
    const QList<bool>& sentAutoConnects() const { return m_sentAutoConnects; }

signals:
    void connectedChanged(bool connected);
    void autoConnectChanged(bool autoConnect);
    void stateChanged(const QString& state);
    void propertiesChanged();

private:
    QString m_path;
    bool m_connected = false;
    QVariantMap m_properties;
    int m_connectRequests = 0;
    int m_disconnectRequests = 0;
    int m_removeRequests = 0;
    QList<bool> m_sentAutoConnects;
};

// The Wi-Fi networks of the Wi-Fi technology, one service per row (role 257). While changes are
// inhibited, rows neither come nor go: the list update that arrives meanwhile is applied when
// they are allowed again.
class TechnologyModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName)
    Q_PROPERTY(
        bool changesInhibited READ changesInhibited WRITE setChangesInhibited NOTIFY changesInhibitedChanged)

public:
    enum Roles
    {
        ServiceRole = 257,
    };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    // Null outside the model.
    Q_INVOKABLE NetworkService* get(int row) const;

    QString name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    bool changesInhibited() const { return m_inhibited; }
    void setChangesInhibited(bool inhibited);
    Q_INVOKABLE void requestScan() { ++m_scans; }
    int scans() const { return m_scans; }

    // Takes the service; rows are announced as inserted (later, while inhibited).
    void insertService(int row, NetworkService* service);
    void removeService(int row);

signals:
    void changesInhibitedChanged(bool inhibited);
    void connectedChanged(bool connected);
    void countChanged();

private:
    void updateServiceList();

    struct Change
    {
        int row;
        QPointer<NetworkService> service; // null: a removal
    };
    std::vector<QPointer<NetworkService>> m_services;
    std::vector<Change> m_pending;
    QString m_name;
    bool m_inhibited = false;
    int m_scans = 0;
};

// A technology of the connection manager ("/net/connman/technology/wifi"). Like a service's
// automatic connection, power is only asked for: the cached value follows the daemon's report.
class NetworkTechnology : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString path READ path CONSTANT)
    Q_PROPERTY(bool powered READ powered NOTIFY poweredChanged)

public:
    explicit NetworkTechnology(const QString& path, QObject* parent = nullptr);
    QString path() const { return m_path; }
    bool powered() const { return m_powered; }
    virtual void setPowered(bool powered);
    // What the daemon reports.
    void reportPowered(bool powered);
    const QList<bool>& sentPowered() const { return m_sentPowered; }

signals:
    void poweredChanged(bool powered);

private:
    QString m_path;
    bool m_powered = false;
    QList<bool> m_sentPowered;
};

// The process-wide view of the connection manager's technologies. Without a connection manager
// it holds none, and the Wi-Fi node has no adapter to offer.
class NetworkManager : public QObject
{
    Q_OBJECT

public:
    static NetworkManager* instance();
    QVector<NetworkTechnology*> technologiesList() const;
    // The technology of that type ("wifi"), or null.
    NetworkTechnology* getTechnology(const QString& type) const;
    // What the daemon announces; the manager takes the technology.
    void addTechnology(const QString& type, NetworkTechnology* technology);
    void removeTechnology(const QString& type);

signals:
    void technologiesChanged();

private:
    QVector<QPair<QString, QPointer<NetworkTechnology>>> m_technologies;
};

// The agent the connection manager asks for a network's passphrase.
class UserAgent : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    void setAgentPath(const QString& path) { m_path = path; }
    QString agentPath() const { return m_path; }
    virtual void sendUserReply(const QVariantMap& reply) { m_replies.append(reply); }
    const QList<QVariantMap>& replies() const { return m_replies; }

signals:
    void userInputRequested(const QString& servicePath, const QVariantMap& fields);
    void userInputCanceled();
    void errorReported(const QString& servicePath, const QString& error);

private:
    QString m_path;
    QList<QVariantMap> m_replies;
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
    void onUserInputCanceled() { m_passwordPending = false; }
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
    void enableAutoConnect();
    NetworkService* serviceAt(int row) const;
    int selectedRow() const;
    void setSelectedRow(int row);
    void setDialogShown(bool shown);
    void setTechnologyPowered(const QString& path, bool powered);
    bool dialogShown() const;

    QPointer<TechnologyModel> m_model;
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
