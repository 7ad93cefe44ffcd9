#pragma once

class QCommandLineParser;
class QGuiApplication;

// The organisation and application names and the version; no application object needed.
void setApplicationNames();

// The names, and the identity and feature defaults of the program published on the
// application object.
void setApplicationIdentity(QGuiApplication* app);

// Single-dash long options: the version and help options first, then the program's options.
void declareCommandLineOptions(QCommandLineParser& parser);

// The instance key of the single-instance guard.
extern const char* const ApplicationInstanceName;
