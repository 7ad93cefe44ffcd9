#pragma once

#include "exchange/Host.h"
#include "refcount/Refcounted.h"

#include <QObject>

// Watches the application versions of other players; tells when one runs a newer one.
class NetworkApplicationVersionObserver : public QObject, public vey::refcounted
{
    Q_OBJECT
public:
    NetworkApplicationVersionObserver();
    ~NetworkApplicationVersionObserver() override;

signals:
    void hostWithNewerApplicationVersionFound();

public slots:
    void onNetworkHostAdded(vey::refptr<veyNetworkExchange::Host> host);
};
