#pragma once

#include <QString>

// Values of "/Configuration/Name" that select per-model behaviour.
namespace vey {
namespace modelname {

inline const QString QN32 = QStringLiteral("QN32");
inline const QString QN31 = QStringLiteral("QN31");
inline const QString Solano = QStringLiteral("Solano");
inline const QString QS41 = QStringLiteral("QS41");
inline const QString VEYDJ = QStringLiteral("VEYDJ");
inline const QString QM23 = QStringLiteral("QM23");

} // namespace modelname
} // namespace vey
