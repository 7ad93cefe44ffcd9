#pragma once

#include <string>

// The streaming services' cache: one folder per provider and "/images" for artwork, under a
// base folder that is a setting (below QM25_SYSROOT when set).
std::string streamingCacheFolder();
std::string streamingImagesPath();
