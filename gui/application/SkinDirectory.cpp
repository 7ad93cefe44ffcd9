/*
 * Chooses the folder a skin is loaded from and turns it into the URL of its "main.qml". The skin
 * lookup takes a folder or a name, checks names against the folders below one base path and falls
 * back step by step; its result, the empty one included, can go straight to the URL function.
 * Nothing is cached, so a call sees the present folders, settings and environment.
 */
#include "gui/application/SkinDirectory.h"

#include "core/util/CommandLine.h"
#include "core/util/ConfigAccessors.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QSettings>

namespace {

Q_LOGGING_CATEGORY(lcSkin, "vey.tessel.gui")

const QString DefaultSkin = QStringLiteral("VEYDJ");

QStringList folders(const QString& base)
{
    return QDir(base).entryList(QDir::AllDirs | QDir::NoDotAndDotDot, QDir::Unsorted);
}

// Where the skin folders are: the operator's folder when set, else the built-in ones.
QString skinsBase()
{
    const QString environment = qEnvironmentVariable("TESSEL_GUI_SKINS_DIRECTORY");
    // Callers append the skin name directly, so the base has to end in a slash.
    return environment.isEmpty() ? QStringLiteral(":/Skins/") : environment + QLatin1Char('/');
}

bool isLoadable(const QString& base, const QString& name)
{
    // An empty name would otherwise test for a "main.qml" in the base folder itself.
    return !name.isEmpty() && QFileInfo::exists(base + name + QStringLiteral("/main.qml"));
}

} // namespace

QStringList skinList()
{
    return folders(QStringLiteral(":/Skins"));
}

QStringList loadableSkins()
{
    const QString base = skinsBase();
    QStringList skins;
    for (const QString& name : folders(base)) {
        if (isLoadable(base, name))
            skins << name;
    }
    return skins;
}

QDir skinDirectory(const StateMap* map)
{
    QString name = QSettings().value(QStringLiteral("Skin"), DefaultSkin).toString();
    if (isCommandLineOptionSet(QStringLiteral("skindir"))) {
        QString folder = commandLineOptionValue(QStringLiteral("skindir"));
        // "/a/Skins/VEYDJ/main.qml" has "/Skins/" at 2; the next slash from 9 on is at 14, which
        // leaves "/a/Skins/VEYDJ".
        const int skins = folder.indexOf(QLatin1String("/Skins/"));
        if (folder.endsWith(QLatin1String(".qml")) && skins > 0) {
            const int end = folder.indexOf(QLatin1Char('/'), skins + 7);
            if (end > 0)
                folder.truncate(end);
        }
        // When the folder is missing, name still holds the setting and the lookup below goes on
        // with it.
        if (QFileInfo::exists(folder)) {
            qCInfo(lcSkin) << "Using skin from Command line argument:" << folder;
            return QDir(folder);
        }
    } else if (!configSkin(map).isEmpty()) {
        name = configSkin(map);
    }
    const QString base = skinsBase();
    const QStringList list = folders(base);
    // A folder without a "main.qml" (a part shared by the skins) cannot be shown.
    if (list.contains(name) && isLoadable(base, name))
        return QDir(base + name);
    if (list.contains(DefaultSkin) && isLoadable(base, DefaultSkin))
        return QDir(base + DefaultSkin);
    // The default skin is not built in: without a configured skin the first one that can be
    // loaded is taken rather than ending the program.
    for (const QString& folder : list) {
        if (QFileInfo::exists(base + folder + QStringLiteral("/main.qml"))) {
            qCWarning(lcSkin) << "Skin" << name << "not found, using" << folder;
            return QDir(base + folder);
        }
    }
    return QDir(QString());
}

QUrl mainQmlUrl(const QDir& skin)
{
    // QDir turns an empty path into ".", so without this test a "main.qml" in the working
    // directory would be taken.
    if (skin.path().isEmpty() || skin.path() == QLatin1String("."))
        return QUrl();
    const QString path = QDir::cleanPath(skin.filePath(QStringLiteral("main.qml")));
    if (!QFileInfo::exists(path))
        return QUrl();
    // ":/Skins/VEYDJ/main.qml" becomes "qrc:/Skins/VEYDJ/main.qml".
    if (path.startsWith(QLatin1Char(':')))
        return QUrl(QStringLiteral("qrc") + path);
    return QUrl::fromLocalFile(path);
}
