#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include <cstdint>
#include <optional>
#include <utility>

// Cue points, loops and a beat grid that another DJ program leaves in an audio file's tags, as
// two encapsulated objects (a "Markers2" object with cues and loops, a "BeatGrid" object).

struct ForeignCue
{
    uint32_t index = 0;
    uint32_t position = 0; // milliseconds
    uint32_t colour = 0;   // RGB in the low 24 bits
    QString name;
};

struct ForeignLoop
{
    uint32_t end = 0; // milliseconds
    uint32_t index = 0;
    uint32_t start = 0; // milliseconds
    uint32_t colour = 0;
    QString name;
};

// The words as stored: positions and the tempo are float bit patterns, beat counts integers.
struct ForeignBeatGrid
{
    QVector<std::pair<uint32_t, uint32_t>> markers; // (position, beats to the next marker)
    uint32_t terminalPosition = 0;
    uint32_t terminalTempo = 0;

    static float asFloat(uint32_t word);
};

struct ForeignMarkers
{
    QVector<ForeignCue> cues;
    QVector<ForeignLoop> loops;
    std::optional<ForeignBeatGrid> beatGrid;
};

// How the object reached the reader.
enum class ForeignMarkersKind
{
    Markers2Frame = 0,   // body of an ID3v2 encapsulated-object frame
    Markers2Wrapped = 1, // Base64 of a wrapped object (Xiph comment, MP4 item)
    Markers2Base64 = 2,  // Base64 of the bare payload (Xiph comment)
    BeatGridFrame = 3,
    BeatGridWrapped = 4,
};

// Decodes one object into the result. A Markers2 object replaces the cues and loops (with
// nothing when it holds no payload); a beat grid object replaces the grid or clears it.
// Damaged entries are logged and skipped; reading never leaves the data.
void parseForeignMarkersTag(ForeignMarkers& result, ForeignMarkersKind kind, const char* data, int size);
void parseForeignMarkersTag(ForeignMarkers& result, ForeignMarkersKind kind, const QByteArray& data);

// The cues and loops of a decoded Markers2 payload (after its two version bytes).
std::pair<QVector<ForeignCue>, QVector<ForeignLoop>> parseMarkers2Entries(const char* begin, const char* end);
std::optional<ForeignBeatGrid> parseForeignBeatGrid(const char* data, int size);

// Writers of the same formats, for tests and fuzz seeds.
QByteArray foreignMarkers2Payload(const QVector<ForeignCue>& cues, const QVector<ForeignLoop>& loops);
// The frame body (2 version bytes, Base64 text, NUL) of a payload.
QByteArray foreignMarkers2Frame(const QByteArray& payload);
QByteArray foreignBeatGridBody(const ForeignBeatGrid& grid);
// Base64 of the wrapped object with the given description (its last word names the kind).
QByteArray foreignWrapped(const QByteArray& description, const QByteArray& body);
