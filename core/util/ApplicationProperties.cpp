/*
 * Serves identity texts from named properties of the QCoreApplication object, read anew on each
 * call, so a value set later shows up in the next call.
 */
#include "core/util/ApplicationProperties.h"

#include <QCoreApplication>
#include <QVariant>

namespace {

QString applicationProperty(const char* name)
{
    const QCoreApplication* app = QCoreApplication::instance();
    // An unset property comes back as an invalid QVariant, whose text is empty.
    return app ? app->property(name).toString() : QString();
}

} // namespace

QString userFileFolder()
{
    return applicationProperty("UserFileFolder");
}

QString applicationVersion()
{
    return applicationProperty("Version");
}

QString productCode()
{
    return applicationProperty("ProductCode");
}

QString repositoryVersion()
{
    return applicationProperty("RepositoryVersion");
}

QString applicationId()
{
    return applicationProperty("ApplicationID");
}
