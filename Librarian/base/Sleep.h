#pragma once

#include <chrono>
#include <functional>

namespace librarian {

// Every pause of the library (busy retries, detach retries) goes through here, so
// that tests can count the pauses instead of waiting for them.
void sleepFor(std::chrono::nanoseconds duration);

// Replaces the pause; an empty function restores the real one. For tests only.
void setSleepFunction(std::function<void(std::chrono::nanoseconds)> function);

} // namespace librarian
