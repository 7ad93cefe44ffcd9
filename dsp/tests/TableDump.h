#pragma once

#include <dsp/framework/wzParameterType.h>

#include <string>

// Test helpers: a parameter type written as the table file writes it (class and fields),
// and the texts a type shows.
namespace tabledump {

std::string quoted(const char* text);
std::string number(float value);
std::string describe(const wzParameterType* type);
std::string text(const wzParameterType& type, float x);
std::string textWithUnit(const wzParameterType& type, float x);

} // namespace tabledump
