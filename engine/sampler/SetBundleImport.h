#pragma once

#include <QString>

// Unpacks a set bundle (".clipset" or ".drumset") on this player: its audio files into
// kindAudioFolder/<set name>/, its JSON set into setsFolder with the pads' sample paths
// pointing there through "$ImportedAudio". A set already present (same unique id) is not
// written again; another set of the same file name takes a numbered name ("Party(2)"), and
// numberedName says so. Bundles of the wrong kind, version or shape, and bundles naming a file
// outside their folder, are refused before anything is written. Existing files are never
// overwritten. True when the JSON set is in place afterwards.
bool importSetBundle(const QString& setsFolder, const QString& kindAudioFolder, const QString& bundlePath,
                     const QString& kindWord, QString& jsonSetPath, QString& setName, bool& numberedName);

// A name from a bundle that can only name a file right inside its folder.
bool isPlainBundleEntryName(const QString& name);
