#pragma once

class QCommandLineParser;
class QGuiApplication;

// The organisation, names, version and feature defaults of the program, published on the
// application object.
void setApplicationIdentity(QGuiApplication* app);

// Single-dash long options, the version option first, then the program's options. No
// help option: its text is never printed.
void declareCommandLineOptions(QCommandLineParser& parser);

// The instance key of the single-instance guard.
extern const char* const ApplicationInstanceName;
