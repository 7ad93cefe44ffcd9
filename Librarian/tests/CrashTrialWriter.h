#pragma once

#include <string>

// The test program started with this flag and a mode is the writer child of the crash
// trials: it writes batches to a library until it is killed.
constexpr const char* kCrashWriterFlag = "--library-crash-writer";

int runCrashTrialWriter(const std::string& mode);
