#include "core/notifier/FutureForward.h"

#include <QDebug>

namespace veyUtils {
namespace future {
namespace detail {

void warnUnableToInvoke(const QByteArray& method)
{
    qWarning() << "FutureForward Unable to invoke method" << method;
}

} // namespace detail
} // namespace future
} // namespace veyUtils
