#pragma once

class QQmlEngine;

// The QML module "StateMap" 1.0 (state items, observers, filters, property wrappers) and the
// meta-types that cross between the state tree and QML. Once, on the GUI thread, before any
// QML is loaded; later calls do nothing.
void registerStateMapQmlTypes();

// The folders an engine searches for QML modules: the system's, then the program's own
// "qml" folder beside it (which wins).
void addQmlImportPaths(QQmlEngine* engine);
