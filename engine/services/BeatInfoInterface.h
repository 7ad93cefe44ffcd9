#pragma once

#include <array>

// A deck's beat record: beat, beat length (ms), tempo (BPM), position in samples.
using BeatRecord = std::array<double, 4>;

namespace networkService {

// A deck whose current beat record can be read on the audio thread: the network beat
// information and instant doubling read every deck through it.
class BeatInfoInterface
{
public:
    virtual ~BeatInfoInterface() = default;
    virtual BeatRecord beatRecord() = 0;
};

} // namespace networkService

// The instant-double code's name.
using BeatRecordSource = networkService::BeatInfoInterface;
