#pragma once

#include <string>

namespace veyUtils {

// Rewrites every component of a path into a form a drive's file system accepts: the bytes
// 01 to 1F become U+F001 to U+F01F, the characters " * : < > ? \ | become U+F020 to U+F027,
// and a space or period ending a component becomes U+F028 or U+F029. ".", "..", empty
// components and a first component ending in ":" stay; a leading and a trailing "/" stay.
// ".." is not resolved.
std::string normalizePath(const std::string& path);

} // namespace veyUtils
