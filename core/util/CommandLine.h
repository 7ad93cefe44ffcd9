#pragma once

#include <QCommandLineParser>
#include <QMetaType>
#include <QObject>
#include <QString>

// The parsed command line of the run. main keeps it and hands a pointer to it to the
// application object as the dynamic property "CommandLineArgumentParser".
class CommandLineArgumentParser : public QObject, public QCommandLineParser
{
    Q_OBJECT
public:
    using QObject::QObject;
};

Q_DECLARE_METATYPE(CommandLineArgumentParser*)

// Option lookups on that parser. The parser is looked up once, on first use, and kept;
// without one every option is unset and has no value.
bool isCommandLineOptionSet(const QString& name);
QString commandLineOptionValue(const QString& name);
