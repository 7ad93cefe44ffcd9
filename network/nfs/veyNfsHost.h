#pragma once

#include "network/nfs/veyNfsMessages.h"
#include "core/refcount/Refcounted.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <mutex>

namespace veyNetworkExchange {
class Host;
class Service;
} // namespace veyNetworkExchange

// One peer player as file sharing sees it: reads the packets of its "FileTransfer" service
// into messages, sends messages to it, and keeps the host name it announces. Lives on the
// network exchange thread; sending works from any thread.
class veyNfsHost : public QObject, public vey::refcounted
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)

public:
    explicit veyNfsHost(const vey::refptr<veyNetworkExchange::Host>& host);
    ~veyNfsHost() override;

    // "net://" and the peer's uuid without braces.
    QUrl rootUrl() const { return m_rootUrl; }
    QString name() const;
    QUuid uuid() const;
    vey::refptr<veyNetworkExchange::Host> networkHost() const;
    vey::refptr<veyNetworkExchange::Service> service() const;
    bool isRemoved() const;
    bool hasHost(const veyNetworkExchange::Host* host) const;
    bool hasUuid(const QUuid& uuid) const { return uuid == m_uuid; }

    // Services are followed only once the file-sharing service lists the host.
    void setRegistered(bool registered);
    // The peer is gone: nothing is read or sent any more.
    void setRemoved();

    // Queued on the service's thread; false only without a service or once removed.
    bool sendMessage(const veyNfsMessages::Message& message);
    // Waits for the write on the exchange thread and reports it.
    bool sendMessageBlocking(const veyNfsMessages::Message& message);

signals:
    void messageReceived(veyNfsHost* host, veyNfsMessages::Message message);
    void nameChanged(QUrl rootUrl, QString name);
    void bytesWritten(qlonglong bytes);
    void addressesChanged();

public slots:
    void onReadyRead();
    void setName(const QString& name);

protected slots:
    void onServicesChanged(vey::refptr<veyNetworkExchange::Host> host);

private:
    bool send(const veyNfsMessages::Message& message, bool blocking);

    mutable std::mutex m_mutex;
    vey::refptr<veyNetworkExchange::Host> m_networkHost;
    vey::refptr<veyNetworkExchange::Service> m_service;
    QString m_name;
    const QUuid m_uuid;
    const QUrl m_rootUrl;
    bool m_removed = false;
    bool m_registered = false;
};

Q_DECLARE_METATYPE(veyNfsHost*)
