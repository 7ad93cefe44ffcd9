#pragma once

#include "core/sysroot/SysRoot.h"

#include <string>

namespace QF {
namespace KB90 {

// Every board path (device tree, sysfs, device nodes, media, the player's
// folders) goes through the shared QM25_SYSROOT helper; empty when refused.
inline std::string BoardPath(const std::string& path)
{
    return qm25::sysroot::devicePath(path);
}

} // namespace KB90
} // namespace QF
