#include "util/VersionStrings.h"

#include <QRegExp>
#include <QStringList>
#include <QVector>

namespace {

QVector<qlonglong> versionParts(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    QVector<qlonglong> numbers;
    numbers.reserve(parts.size());
    for (const QString& part : parts) {
        bool ok = false;
        const qlonglong n = part.toLongLong(&ok, 10);
        numbers.append(ok ? n : 0);
    }
    return numbers;
}

} // namespace

int compareVersionStrings(const QString& a, const QString& b)
{
    if (a == b)
        return 0;
    QVector<qlonglong> left = versionParts(a);
    QVector<qlonglong> right = versionParts(b);
    const int n = qMax(left.size(), right.size());
    left.resize(n);
    right.resize(n);
    for (int i = 0; i < n; ++i) {
        if (left[i] < right[i])
            return 1;
        if (left[i] > right[i])
            return -1;
    }
    return 0;
}

bool isDottedVersion(const QString& text)
{
    // A QRegExp keeps match state, so each call takes its own.
    const QRegExp pattern(QStringLiteral("^\\d+(\\.\\d+)*$"), Qt::CaseSensitive);
    return pattern.exactMatch(text);
}
