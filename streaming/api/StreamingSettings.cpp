/*
 * Reads one key from the application's QSettings and returns its text as UTF-8.
 */
#include "streaming/api/StreamingSettings.h"

#include <QSettings>
#include <QString>

namespace Streaming {

std::string setting(const char* key, const char* fallback)
{
    return QSettings().value(QLatin1String(key), QString::fromUtf8(fallback)).toString().toStdString();
}

} // namespace Streaming
