/*
 * Registers two pointer types with Qt's meta-type system under their full names, so QVariant
 * values and queued calls can carry them.
 */
#include "assignments/AssignmentTypes.h"

#include "assignments/Controller.h"
#include "assignments/ScriptRoot.h"

#include <QMetaType>

namespace veyAssignments {

void registerAssignmentTypes()
{
    qRegisterMetaType<veyAssignments::Controller*>("veyAssignments::Controller*");
    qRegisterMetaType<veyAssignments::Midi::ScriptRoot*>("veyAssignments::Midi::ScriptRoot*");
}

} // namespace veyAssignments
