#pragma once

// The framework's standard control classes under their skin class names,
// all beginning with "Framework.". Several names share one class.

#include "QFFramework/ControlBase/ControlDescriptor.h"

#include <functional>

namespace QF {

using ControlClassRegistrar = std::function<QFRESULT(const String& classKey, ControlCreator create)>;

// Registers the table in order. A refused registration (negative result)
// throws the failed-result exception naming the row's line; later rows are
// not registered.
void RegisterStandardControls(const ControlClassRegistrar& registrar);

} // namespace QF
