#pragma once

#include "Librarian/sqlite/ValueVariant.h"

#include <QByteArray>

namespace librarian {

// A stored blob as bytes for Qt's readers, and back.
inline QByteArray bytesOf(const Blob& blob)
{
    return QByteArray(reinterpret_cast<const char*>(blob.data()), int(blob.size()));
}

inline Blob blobOf(const QByteArray& bytes)
{
    return Blob(bytes.begin(), bytes.end());
}

} // namespace librarian
