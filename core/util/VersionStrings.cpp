/*
 * Turns dotted version texts into lists of numbers and compares them numerically, with a separate
 * strict check of the form that compareVersionStrings itself does not make.
 */
#include "core/util/VersionStrings.h"

#include <QRegExp>
#include <QStringList>

#include <algorithm>

std::vector<int> splitVersion(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    std::vector<int> numbers;
    numbers.reserve(size_t(parts.size()));
    for (const QString& part : parts)
        numbers.push_back(part.toInt(nullptr, 10)); // 0 when it is no number
    return numbers;
}

int compareVersionStrings(const QString& a, const QString& b)
{
    if (a == b)
        return 0;
    std::vector<int> left = splitVersion(a);
    std::vector<int> right = splitVersion(b);
    const size_t n = std::max(left.size(), right.size());
    // Missing parts are padded with zeros: "1.10" and "1.9.3" become {1, 10, 0} and {1, 9, 3}, and
    // 10 > 9 at the second part gives -1.
    left.resize(n, 0);
    right.resize(n, 0);
    for (size_t i = 0; i < n; ++i) {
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
