/*
 * Converts between the bytes of the accounts file and a map from label to authorisation text,
 * taking passwords out on the way in. Writing does no such filtering: the values go out as they
 * are given.
 */
#include "streaming/providers/StreamingAccountsFile.h"

#include "core/util/OutsideJson.h"

#include <QJsonObject>
#include <QVariantMap>

namespace Streaming {

QString withoutPassword(const QString& authString, bool* dropped)
{
    if (dropped)
        *dropped = false;
    QJsonObject record = parseOutsideJson(authString.toUtf8()).object();
    // The original text goes back, not a re-serialised one, so its spacing and member order
    // survive.
    if (!record.contains(QLatin1String("password")))
        return authString;
    record.remove(QLatin1String("password"));
    if (dropped)
        *dropped = true;
    return QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact));
}

StoredAccounts readAccountsFile(const QByteArray& bytes)
{
    StoredAccounts stored;
    const QVariantMap members = parseOutsideJson(bytes).object().toVariantMap();
    for (auto member = members.constBegin(); member != members.constEnd(); ++member) {
        bool dropped = false;
        stored.accounts.insert(member.key(), withoutPassword(member.value().toString(), &dropped));
        // One record with a password is enough to set the flag for the whole file.
        stored.passwordsDropped = stored.passwordsDropped || dropped;
    }
    return stored;
}

QByteArray writeAccountsFile(const QMap<QString, QString>& accounts)
{
    QJsonObject object;
    for (auto account = accounts.constBegin(); account != accounts.constEnd(); ++account)
        object.insert(account.key(), account.value());
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

} // namespace Streaming
