#pragma once

// The test application's control classes under the type names its skins
// use, registered after the framework's own.

#include "QFFramework/Application/StandardControls.h"

#include <cstddef>

namespace QF {

// Registers every type name in table order; a refused name is skipped.
void RegisterTestAppControlClasses(const ControlClassRegistrar& registrar);
// The table's size and its names in order.
size_t GetTestAppControlClassCount();
const char* GetTestAppControlClassName(size_t index);

} // namespace QF
