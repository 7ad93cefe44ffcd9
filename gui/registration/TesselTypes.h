#pragma once

// Makes the program's types known to Qt's meta-type system and to QML ("Tessel" 1.0, with
// "StateMap" 1.0 and "Network" 1.0), once, on the main thread, before the start-up sequence
// and the first QML engine. Later calls do nothing.
void registerQmlTypes();
// The same registration under the application shell's name.
inline void registerTesselTypes()
{
    registerQmlTypes();
}
