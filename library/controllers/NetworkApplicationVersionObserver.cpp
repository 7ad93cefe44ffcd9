/*
 * Compares the application version of each host that appears with this program's own, and signals
 * the host's name when a known model runs a different one.
 */
#include "library/controllers/NetworkApplicationVersionObserver.h"

#include "core/util/VersionStrings.h"

#include <QCoreApplication>
#include <QStringList>
#include <QVariant>

NetworkApplicationVersionObserver::NetworkApplicationVersionObserver(const QString& ownVersion)
    : m_ownVersion(ownVersion)
{
    // Only a null version is looked up; an empty text that is not null is kept as given.
    if (m_ownVersion.isNull() && QCoreApplication::instance())
        m_ownVersion = QCoreApplication::instance()->property("Version").toString();
}

NetworkApplicationVersionObserver::~NetworkApplicationVersionObserver() = default;

void NetworkApplicationVersionObserver::onNetworkHostAdded(vey::refptr<veyNetworkExchange::Host> host)
{
    if (!host)
        return;
    const vey::refptr<veyDiscoverer::Host> record = host->discoveryHost().lock();
    if (!record)
        return;
    static const QStringList players = {"QM21", "QM22", "QM25", "QM26"};
    static const QStringList others = {"QN31", "QN32", "QM23"};
    const QString model = record->appId();
    if (!players.contains(model) && !others.contains(model))
        return;
    // Equal versions stay silent; against an own 4.1.0, both 4.0.2 and 4.2.0 are reported.
    if (compareVersionStrings(record->appVersion(), m_ownVersion) == 0)
        return;
    emit hostWithNewerApplicationVersionFound(host->nameOf());
}
