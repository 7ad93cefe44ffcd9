#pragma once

#include <QString>

#include <functional>

class QUrl;

// The file a controller script URL names: a local file's path, ":<path>" for "qrc", else empty.
QString scriptFileName(const QUrl& url);

// Reads the script the URL names as UTF-8 and hands the text to the loader (the script
// thread's assignment-text parser); false when the file cannot be read, else the loader's answer.
bool loadScriptText(const QUrl& url, const std::function<bool(const QString&)>& loader);
