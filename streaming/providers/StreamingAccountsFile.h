#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// The remembered streaming accounts as they lie on the internal storage: one JSON object from
// account label to the account's authorisation text (a JSON object stored as a string).
namespace Streaming {

struct StoredAccounts
{
    QMap<QString, QString> accounts;
    // A record written by an older version held a password; it was taken out, and the file is
    // to be written again without it.
    bool passwordsDropped = false;
};

// A text that is no JSON object gives no accounts; a value that is no string is kept as its text.
StoredAccounts readAccountsFile(const QByteArray& bytes);
// The indented layout, one member per line.
QByteArray writeAccountsFile(const QMap<QString, QString>& accounts);
// The record without its "password" member, unchanged when it has none.
QString withoutPassword(const QString& authString, bool* dropped = nullptr);

} // namespace Streaming
