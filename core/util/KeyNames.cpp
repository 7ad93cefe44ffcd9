#include "core/util/KeyNames.h"

#include "core/util/KeyIndex.h"

QString keyName(int notation, int key)
{
    if (notation < 0 || notation >= keyNotationCount)
        return {};
    // The key table's rows: 0 sharps, 1 flats, 2 "d"/"m", 3 "B"/"A", 4 display names.
    static const int rowOfNotation[keyNotationCount] = {4, 0, 1, 2, 3};
    return veyKeys::keyName(rowOfNotation[notation], key);
}

QList<QByteArray> keyIndicesMatching(const QByteArray& utf8Text, int notation)
{
    QList<QByteArray> keys;
    if (notation < 0 || notation >= keyNotationCount)
        return keys;
    const QString text = QString::fromUtf8(utf8Text);
    for (int key = 0; key < keyCount; ++key)
        if (keyName(notation, key).contains(text, Qt::CaseInsensitive))
            keys.append(QByteArray::number(key));
    return keys;
}
