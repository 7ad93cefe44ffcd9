/*
 * Parses each text as a signed 64-bit decimal: "12", "x", "7" give 12 and 7, so positions can
 * shift.
 */
#include "library/controllers/TrackIdVector.h"

QVector<qint64> toTrackIdVector(const QStringList& ids)
{
    QVector<qint64> result;
    result.reserve(ids.size());
    for (const QString& text : ids) {
        bool ok = false;
        const qint64 id = text.toLongLong(&ok, 10);
        if (ok)
            result.append(id);
    }
    return result;
}
