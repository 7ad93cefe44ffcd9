/*
 * Holds the callback and name of logging objects and supplies a sink that maps their levels to
 * Qt's logging, where the fatal level ends the program.
 */
#include "Librarian/base/LoggingObject.h"

#include "core/util/LoggingCategories.h"

#include <QString>
#include <QtGlobal>

namespace librarian {

LoggingObject::LoggingObject(Logger logger, std::string name)
    : m_logger(std::move(logger)), m_name(std::move(name))
{
}

LoggingObject::~LoggingObject() = default;

void librarianLogSink(LoggingObject::Level level, const std::string& prefix, const std::string& message)
{
    const QString text = QString::fromStdString(message);
    switch (level) {
    case LoggingObject::Debug:
        qCDebug(lcLibrarian).noquote() << text;
        break;
    case LoggingObject::Info:
        qCInfo(lcLibrarian).noquote() << text;
        break;
    case LoggingObject::Warning:
        qCWarning(lcLibrarian).noquote() << text;
        break;
    case LoggingObject::Critical:
        qCCritical(lcLibrarian).noquote() << text;
        break;
    case LoggingObject::Fatal:
        // The texts go in as arguments, so a percent sign in them is not read as a format. This is
        // the one level that prints the prefix.
        qFatal("Librarian: (%s) %s", prefix.c_str(), message.c_str());
        break;
    }
}

} // namespace librarian
