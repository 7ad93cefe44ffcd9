#pragma once

#include "library/import/ForeignMarkers.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <string>

class veyFileFactory;

// The tag fields of a track file that the library reads. Strings are null until read.
struct TrackMetaData
{
    // Field mask bit of the lighting-control identifier.
    static constexpr int LightingIdentifierField = 0x400000;
    // The marker read: key, tempo and the cue markers another DJ program left in the tags;
    // with the audio field also the sample rate, with the artwork field the picture.
    static constexpr int MarkerFields = 0x800000;
    static constexpr int AudioField = 0x1000000;
    static constexpr int ArtworkField = 0x2000000;
    // Title, artist and genre, what a deck shows of a file the library does not hold.
    static constexpr int TextFields = 0x4000000;

    QString title;
    QString artist;
    QString album;
    QString genre;
    QString comment;
    QString label;
    QString composer;
    QString remixer;
    // The key as tagged ("INITIALKEY"), the tempo, year and track number as their texts.
    QString key;
    QString bpm;
    QString year;
    QString trackNumber;
    QString lightingIdentifier;
    // Read with all fields: the audio length in whole seconds and the bitrate in kbit/s as
    // texts (null when the decoder gives none), and the embedded picture (front cover first).
    QString length;
    QString bitrate;
    QByteArray artwork;
    // Read with all fields or the audio field, as texts, empty when unknown: the rate in Hz,
    // the channel and bit counts, and the codec where the format has several (the MPEG layer,
    // "AAC" or "ALAC" in MP4, "AIFFC" for compressed AIFF).
    QString sampleRate;
    QString channels;
    QString bitsPerSample;
    QString codec;
    // The file name's extension in upper case, whatever the mask.
    QString fileType;
    // Read with all fields or the marker fields.
    ForeignMarkers markers;
};

// Reads the tags of the file (opened and locked through the file factory, never on the main
// thread: parsing may be slow) into the record, for the fields of the mask (-1 all). False when
// the file cannot be had or its tags not read.
bool getMetaDataForTrack(const std::string& path, const std::shared_ptr<veyFileFactory>& fileFactory,
                         TrackMetaData& record, int fieldMask);

// The file's lighting-control identifier tag ("LUMACUE_ID"); null when it has none.
QString readLumaCueIdFromFile(const QString& path, const std::shared_ptr<veyFileFactory>& fileFactory);
