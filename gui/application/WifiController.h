#pragma once

#include "core/statetree/StateNode.h"

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <vector>

// One Wi-Fi network as the connection manager lists it, identified by its object path. The
// connection manager's client library is not on every machine the program is built on; this is
// the part of its service object the controller uses, fed by whatever lists the networks.
class NetworkService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString path READ path CONSTANT)
    Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged)
    Q_PROPERTY(bool autoConnect READ autoConnect WRITE setAutoConnect NOTIFY autoConnectChanged)

public:
    explicit NetworkService(const QString& path, QObject* parent = nullptr);

    QString path() const { return m_path; }
    bool connected() const { return m_connected; }
    void setConnected(bool connected);
    bool autoConnect() const { return m_properties.value(QStringLiteral("AutoConnect")).toBool(); }
    virtual void setAutoConnect(bool autoConnect);
    // The service's cached property map ("AutoConnect", ...).
    QVariantMap properties() const { return m_properties; }
    void setProperties(const QVariantMap& properties) { m_properties = properties; }
    // Asks the connection manager to connect; here it only counts.
    virtual void requestConnect() { ++m_connectRequests; }
    int connectRequests() const { return m_connectRequests; }

signals:
    void connectedChanged(bool connected);
    void autoConnectChanged(bool autoConnect);

private:
    QString m_path;
    bool m_connected = false;
    QVariantMap m_properties;
    int m_connectRequests = 0;
};

// The Wi-Fi networks of the Wi-Fi technology, one service per row.
class TechnologyModel : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Null outside the model.
    Q_INVOKABLE NetworkService* get(int row) const;

    // Takes the service; rows are announced as inserted.
    void insertService(int row, NetworkService* service);
    void removeService(int row);

private:
    std::vector<QPointer<NetworkService>> m_services;
};

// The state node "Wifi": which network is selected and connected, and, when networks appear,
// automatic connection switched back on where the controller switched it off and the network
// that was connected last reconnected.
class WifiController : public QObject, public RefcountedStateNode
{
    Q_OBJECT
    Q_PROPERTY(int modelEntryCount READ modelEntryCount NOTIFY modelEntryCountChanged)

public:
    WifiController(vey::INode* parent, const vey::refptr<StateMap>& stateMap, TechnologyModel* model);
    ~WifiController() override;

    TechnologyModel* model() const { return m_model; }
    // The row count the GUI sees; held while the model is being worked through.
    int modelEntryCount() const { return m_entryCount; }
    void inhibitModelEntryCountChanges();
    void allowModelEntryCountChanges();

    // Connects the service of the selected row.
    Q_INVOKABLE virtual void selectWifi();

public slots:
    void checkForReconnect(const QModelIndex& parent, int first, int last);

signals:
    void modelEntryCountChanged(int count);

private:
    void updateEntryCount();

    QPointer<TechnologyModel> m_model;
    vey::refptr<Property> m_autoConnectToReenable;
    vey::refptr<Property> m_lastConnected;
    vey::refptr<Property> m_selectionIndex;
    int m_inhibit = 0;
    int m_entryCount = 0;
};
