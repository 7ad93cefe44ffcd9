#pragma once

#include <QString>

namespace vey {

// Every device path of the player (mount points, sysfs files, fixed files on
// internal storage) goes through here, so that a desktop run, a test or CI can
// put the whole device tree under a folder of its own with QM25_SYSROOT.
// Unset, paths are returned unchanged. A path whose ".." climbs out of the
// root is refused with an empty string. Thin Qt face of qm25::sysroot.
QString sysRoot();
QString devicePath(const QString& absolutePath);

} // namespace vey
