#pragma once

#include <QStringList>
#include <QVector>

// Track ids handed over from QML as texts: each decimal text becomes an id, texts that
// are not numbers are skipped, the order is kept.
QVector<qint64> toTrackIdVector(const QStringList& ids);
