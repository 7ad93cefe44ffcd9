#pragma once

#include <QString>

namespace vey {

// Every device path of the player (mount points, sysfs files, fixed files on
// internal storage) goes through here, so that a desktop run, a test or CI can
// put the whole device tree under a folder of its own with QM25_SYSROOT.
// Unset, paths are returned unchanged. A path whose ".." climbs out of the
// root is refused with an empty string. Thin Qt face of qm25::sysroot.
// The folder of QM25_SYSROOT, absolute and canonical; empty when unset.
QString sysRoot();
// Writes the resolved folder back into QM25_SYSROOT, so that a later change of the working
// folder or a restarted program sees the same folder.
void settleSysRoot();
QString devicePath(const QString& absolutePath);

} // namespace vey
