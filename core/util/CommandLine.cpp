/*
 * Answers option queries from the parser object that the application object carries as a property.
 */
#include "core/util/CommandLine.h"

#include <QCoreApplication>
#include <QVariant>

namespace {

CommandLineArgumentParser* applicationParser()
{
    // The initializer runs once, and a null result is kept too, so the first lookup must come
    // after the property is set.
    static CommandLineArgumentParser* const parser = []() -> CommandLineArgumentParser* {
        const QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return nullptr;
        const QVariant property = app->property("CommandLineArgumentParser");
        if (property.canConvert<CommandLineArgumentParser*>())
            return property.value<CommandLineArgumentParser*>();
        // A property that does not convert directly is read as a QObject*; qobject_cast gives null
        // for another class.
        return qobject_cast<CommandLineArgumentParser*>(property.value<QObject*>());
    }();
    return parser;
}

} // namespace

bool isCommandLineOptionSet(const QString& name)
{
    CommandLineArgumentParser* parser = applicationParser();
    return parser && parser->isSet(name);
}

QString commandLineOptionValue(const QString& name)
{
    CommandLineArgumentParser* parser = applicationParser();
    return parser ? parser->value(name) : QString();
}
