#pragma once

#include "Librarian/sqlite/ValueVariant.h"

// Stores the bytes into a blob column only when they differ from what it holds: a column left
// alone stays unchanged, so saving an unchanged row writes and announces nothing.
template <class V> void storeIfDifferent(V& value, const librarian::Blob& bytes)
{
    if (value.isNull() || value.valueRef() != bytes)
        value.setValue(bytes);
}
