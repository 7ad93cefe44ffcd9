#pragma once

// Plain C++ (no Qt) so that both programs, the player and the factory test
// application, put their device paths through the same rules.

#include <optional>
#include <string>

namespace qm25::sysroot {

// QM25_SYSROOT without trailing slashes; empty when unset, empty or "/".
std::string root();

// The board path under the root. Relative paths count from "/". Paths that
// are already inside the root and the process's own /proc/self files stay as
// they are. A path whose ".." climbs above "/" is refused (nullopt), so that
// no board path can leave the folder a test or desktop run lives in.
std::optional<std::string> mapPath(const std::string& boardPath);
std::optional<std::string> mapPath(const std::string& boardPath, const std::string& root);

// mapPath, or an empty string when refused.
std::string devicePath(const std::string& boardPath);

// The board path of a resolved file name (realpath, readlink of a mapped
// file): the root in front of it is removed.
std::string stripRoot(const std::string& resolvedPath);

// Follows symbolic links of a board path as the board would, with every
// absolute link target taken inside the root; nullopt when a link escapes or
// a loop is found. Without a root this is the mapped path itself.
std::optional<std::string> resolveInside(const std::string& boardPath);

// Opens a board path as the board would, every link resolved inside the
// root (resolveInside, then openat2 with RESOLVE_IN_ROOT, so that a link
// made meanwhile cannot lead out either); -1 with errno set when it fails or
// would leave the root (EXDEV). Without a root a plain open. O_CLOEXEC is
// always added.
int openInside(const std::string& boardPath, int flags, unsigned mode = 0);

// Maps the board paths (device, sysfs, proc, media and the player's own
// folders) that appear as words of a shell command text; other words stay.
std::string mapCommandPaths(const std::string& commandText);

// Lexical normalisation of an absolute path ("." and ".." folded, duplicate
// slashes dropped); nullopt when ".." climbs above "/".
std::optional<std::string> normalise(const std::string& absolutePath);

} // namespace qm25::sysroot
