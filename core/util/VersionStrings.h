#pragma once

#include <QString>

// Compares dotted version texts part by part ("1.2" equals "1.2.0"; parts that
// are not numbers count 0). Returns 1 when b is higher, -1 when a is higher,
// 0 when they are equal.
int compareVersionStrings(const QString& a, const QString& b);
