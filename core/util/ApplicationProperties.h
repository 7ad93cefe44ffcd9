#pragma once

#include <QString>

// The program's identity as main publishes it on the application object; empty before
// that (or without an application object). Any thread.
QString userFileFolder();     // "UserFileFolder"
QString applicationVersion(); // "Version", not the Qt application version
QString productCode();        // "ProductCode"
QString repositoryVersion();  // "RepositoryVersion"
QString applicationId();      // "ApplicationID"
