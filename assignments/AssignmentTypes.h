#pragma once

namespace veyAssignments {

// Makes the controller-assignment framework's types known to Qt's meta-type system and to
// QML (module "veyAssignments" 1.0), once, before the first assignment script or skin loads.
void registerAssignmentTypes();

} // namespace veyAssignments
