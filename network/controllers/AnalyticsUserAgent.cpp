/*
 * Builds the analytics user agent from the application's name and version properties, and logs it
 * on every call.
 */
#include "network/controllers/AnalyticsUserAgent.h"

#include "core/util/LoggingCategories.h"

#include <QCoreApplication>
#include <QDebug>
#include <QVariant>

QString analyticsUserAgent()
{
    const QCoreApplication* app = QCoreApplication::instance();
    const auto version = [app](const char* name) { return app ? app->property(name).toString() : QString(); };
    // The multi-argument arg() fills the markers in one pass, so a "%2" inside the name stays
    // text.
    const QString text =
        QStringLiteral("%1/%2.%3.%4/ %5")
            .arg(QCoreApplication::applicationName(), version("VersionMajor"), version("VersionMinor"),
                 version("VersionSub"), QStringLiteral("(Linux; U; Linux arm32)"));
    qCInfo(lcAnalytics).noquote() << "userAgentString:" << text;
    return text;
}
