/*
 * Answers key-name lookups from the key table and searches those names for a text, giving the
 * matches back as decimal key numbers.
 */
#include "core/util/KeyNames.h"

#include "core/util/KeyIndex.h"

static_assert(keyNotationCount == veyKeys::NameRows && keyCount == veyKeys::KeyCount,
              "the notations are the rows of the one key table");

QString keyName(int notation, int key)
{
    // The notations are the key table's rows.
    return veyKeys::keyName(notation, key);
}

QList<QByteArray> keyIndicesMatching(const QByteArray& utf8Text, int notation)
{
    QList<QByteArray> keys;
    if (notation < 0 || notation >= keyNotationCount)
        return keys;
    const QString text = QString::fromUtf8(utf8Text);
    // An empty text is contained in every name, so it returns all 24 keys.
    for (int key = 0; key < keyCount; ++key)
        if (keyName(notation, key).contains(text, Qt::CaseInsensitive))
            keys.append(QByteArray::number(key));
    return keys;
}
