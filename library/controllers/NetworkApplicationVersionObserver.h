#pragma once

#include "network/exchange/Host.h"
#include "core/refcount/Refcounted.h"

#include <QObject>
#include <QString>

// Watches the players that appear on the network and reports one of a known model whose
// application version differs from this program's, so that the GUI can point to it.
class NetworkApplicationVersionObserver : public QObject, public vey::refcounted
{
    Q_OBJECT
public:
    // The program's version is the application property "Version" unless given here.
    explicit NetworkApplicationVersionObserver(const QString& ownVersion = QString());
    ~NetworkApplicationVersionObserver() override;

signals:
    // Emitted for a differing version, higher or lower; the name is empty when the peer is gone.
    void hostWithNewerApplicationVersionFound(QString name);

public slots:
    void onNetworkHostAdded(vey::refptr<veyNetworkExchange::Host> host);

private:
    QString m_ownVersion;
};
