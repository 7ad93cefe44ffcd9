#include "assignments/ScriptText.h"

#include <QFile>
#include <QUrl>

QString scriptFileName(const QUrl& url)
{
    const QString local = url.toLocalFile();
    if (!local.isEmpty())
        return local;
    if (url.scheme() == QLatin1String("qrc")) {
        const QString path = url.path();
        return path.startsWith(QLatin1Char('/')) ? QLatin1Char(':') + path : QStringLiteral(":/") + path;
    }
    return QString();
}

bool loadScriptText(const QUrl& url, const std::function<bool(const QString&)>& loader)
{
    const QString name = scriptFileName(url);
    if (name.isEmpty())
        return false;
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QString text = QString::fromUtf8(file.readAll());
    return loader ? loader(text) : false;
}
