#pragma once

// The control classes a view test builds from, registered as the program
// registers them.

#include "Main/ControlClassRegistration.h"

#include "QFFramework/Application/StandardControls.h"
#include "QFFramework/ControlBase/ControlFactory.h"

#include <utility>

namespace qm25ta {

inline QF::QFRESULT RegisterControlClass(const QF::String& key, QF::ControlCreator create)
{
    return QF::LControlFactory::Get().RegisterControlClass(key, std::move(create));
}

// The framework's controls and the test application's, as the program has them.
inline void RegisterProgramControls()
{
    QF::RegisterStandardControls(&RegisterControlClass);
    QF::RegisterTestAppControlClasses(&RegisterControlClass);
}

} // namespace qm25ta
