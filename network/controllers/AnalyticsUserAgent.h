#pragma once

#include <QString>

// The user agent the usage-analytics requests name the device with (not the streaming
// requests' own): "<application name>/<major>.<minor>.<sub>/ (Linux; U; Linux arm32)", the
// numbers read from the application object's "VersionMajor", "VersionMinor" and "VersionSub";
// a missing one stays empty between its dots.
QString analyticsUserAgent();
