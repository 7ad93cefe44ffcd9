#pragma once

// Adds the translator kinds of this library to the factory's class table. Whoever builds a
// state map that must serve them (the application, tests) calls it once first; calling it
// again changes nothing.
void registerMappingTranslators();
