#pragma once

#include <QColor>
#include <QString>

// Values the deck, sampler and recorder controls start their properties from, made once before
// main so that every control and the track data read the same texts.
namespace controlconstants {

// The icon of a quick-cue pad, also written back when a cue is set or its data change.
extern const QString QuickCueIcon;
// Every slice pad's colour.
extern const QString SliceColor;
// An empty drum pad's and an empty sampler pad's colour.
extern const QColor EmptyDrumPadColor;
extern const QColor EmptySamplerPadColor;
// The linear level of -40 dB: a sampler pad at or below it shows no level.
extern const float SamplerMeterFloor;
// Where the recorder writes on the chosen drive; the track data knows recordings by it.
extern const QString RecordingsFolder;
extern const QString EmptyRecordTime;
extern const QString RecordingFileExtension;
// Inside a saved pad-deck set, the folder of the audio imported into it.
extern const QString ImportedAudioFolder;
extern const QString PathSeparator;
extern const QString Dot;

// A sampler pad's level as its meter shows it: 0 at or below the floor, then the -40 to 0 dB
// range over 0 to 1, never above 1.
float samplerMeterValue(float level);

} // namespace controlconstants
