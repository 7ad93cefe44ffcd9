#pragma once

// Makes the program's types known to Qt's meta-type system and to QML ("Tessel" 1.0), once,
// before the start-up sequence and the first QML engine.
void registerTesselTypes();
