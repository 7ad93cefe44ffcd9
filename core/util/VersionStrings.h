#pragma once

#include <QString>

#include <vector>

// Compares dotted version texts part by part ("1.2" equals "1.2.0"; parts that
// are not numbers count 0). Returns 1 when b is higher, -1 when a is higher,
// 0 when they are equal.
int compareVersionStrings(const QString& a, const QString& b);

// True when the whole text is digits separated by single dots ("1", "1.2.3").
bool isDottedVersion(const QString& text);

// The dot-separated parts as numbers (empty parts kept); a part that is no number is 0.
std::vector<int> splitVersion(const QString& text);
