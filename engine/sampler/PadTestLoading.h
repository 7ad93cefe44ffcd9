#pragma once

#include <QString>

// The pads' test loading: a pad loads one sample picked at random from a fixed test folder.
namespace padTestLoading {

// The clip and drum decks' test folders, as named on the device; a run under QM25_SYSROOT
// finds them under its own folder.
QString clipDeckFolder();
QString drumDeckFolder();
// A random "*.wav" of the folder (folder + "/" + entry), empty when there is none.
QString pickSample(const QString& folder);

} // namespace padTestLoading
