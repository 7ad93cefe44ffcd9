/*
 * Lets tests drive discovery by adding and removing hosts on the public controller, whose signals
 * pass straight on as the discoverer's own.
 */
#pragma once

#include "network/discovery/Discoverer.h"
#include "network/discovery/HostController.h"

#include <QString>

// Discovery without its thread: a controller on the test thread, relayed directly.
class FakeDiscoverer : public veyDiscoverer::AbstractDiscoverer
{
public:
    FakeDiscoverer() : controller(QUuid::createUuid())
    {
        connect(&controller, &veyDiscoverer::HostController::hostAdded, this, &AbstractDiscoverer::hostAdded);
        connect(&controller, &veyDiscoverer::HostController::hostRemoved, this,
                &AbstractDiscoverer::hostRemoved);
    }
    QList<vey::WeakRef<veyDiscoverer::Host>> hosts() const override
    {
        QList<vey::WeakRef<veyDiscoverer::Host>> list;
        for (const vey::refptr<veyDiscoverer::Host>& host : controller.hosts())
            list << vey::WeakRef<veyDiscoverer::Host>(host);
        return list;
    }
    void start(quint16 port) override { startedPort = port; }
    void stop() override {}
    QUuid uuid() const override { return controller.ownUuid(); }
    void setPort(quint16) override {}

    veyDiscoverer::HostController controller;
    // -1 lies outside the quint16 range, so "not started" differs from start(0).
    int startedPort = -1;
};

// A uuid whose text begins with the number.
inline QUuid uuidFor(int n)
{
    // Pads to eight decimal digits, so uuidFor(9) begins with 00000009 and the uuids of small
    // numbers sort in number order.
    return QUuid(QStringLiteral("{%1-0000-4000-8000-000000000000}").arg(n, 8, 10, QLatin1Char('0')));
}
