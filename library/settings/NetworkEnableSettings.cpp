/*
 * Combines application properties with command line options into three yes-or-no answers. A
 * disabling option wins over both ways of enabling, and file transfer also needs the network.
 */
#include "library/settings/NetworkEnableSettings.h"

#include "core/util/CommandLine.h"

#include <QCoreApplication>
#include <QVariant>

namespace {

bool applicationFlag(const char* name)
{
    // Without an application object the flag is false, as it is for an unset property, whose
    // invalid QVariant converts to false.
    const QCoreApplication* app = QCoreApplication::instance();
    return app && app->property(name).toBool();
}

} // namespace

bool applyNetworkEnableSetting()
{
    return (applicationFlag("EnableNetworkDefault") ||
            isCommandLineOptionSet(QStringLiteral("enableNetwork"))) &&
           !isCommandLineOptionSet(QStringLiteral("disableNetwork"));
}

bool applyFileTransferEnableSetting()
{
    return applyNetworkEnableSetting() &&
           (applicationFlag("EnableFiletransferDefault") ||
            isCommandLineOptionSet(QStringLiteral("enableFileTransfer"))) &&
           !isCommandLineOptionSet(QStringLiteral("disableFileTransfer"));
}

bool applySyncingOverNetworkSetting()
{
    return applicationFlag("EnableSyncingOverNetworkDefault");
}
