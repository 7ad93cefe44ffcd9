/*
 * Declares the calls through which a unit reads and changes the rate, block size, channel counts,
 * beat position and tempo of its stream; it stores and computes nothing itself. The base wzDSP
 * accepts this type but casts it to wzStreamInfo, so another implementation leaves the unit's
 * current stream info in place.
 */
#pragma once

namespace veyPlugin {

// What a unit may ask of the stream it runs in. Setters take their argument by
// constant reference; setTempo by value.
class IStreamInfoInterface
{
public:
    virtual ~IStreamInfoInterface() = default;

    // Returns whether the tempo changed.
    virtual bool setTempo(double bpm) = 0;
    virtual void advance(int frames) = 0;
    virtual float sampleRate() const = 0;
    virtual void setSampleRate(const float& rate) = 0;
    virtual int blockSize() const = 0;
    virtual void setBlockSize(const int& frames) = 0;
    virtual int inputChannels() const = 0;
    virtual void setInputChannels(const int& channels) = 0;
    // wzDSP::process clears up to this many outputs, at most six, so the outputs array passed to
    // it must hold that many pointers.
    virtual int outputChannels() const = 0;
    virtual void setOutputChannels(const int& channels) = 0;
    virtual double beatPosition() const = 0;
    virtual void setBeatPosition(const double& beat) = 0;
    virtual double startBeat() const = 0;
    virtual void setStartBeat(const double& beat) = 0;
    virtual double barLength() const = 0;
    virtual void setBarLength(const double& beats) = 0;
    virtual double tempo() const = 0;
    // This value and samplesPerBeat have separate setters; nothing in the interface keeps them in
    // step with each other or with the tempo.
    virtual double beatsPerSample() const = 0;
    virtual void setBeatsPerSample(const double& value) = 0;
    virtual double samplesPerBeat() const = 0;
    virtual void setSamplesPerBeat(const double& value) = 0;
    virtual bool isPlaying() const = 0;
    virtual void setPlaying(const bool& playing) = 0;
    virtual float* bufferA() const = 0;
    virtual float* bufferB() const = 0;
    virtual bool auxiliaryFlag() const = 0;
    virtual void setAuxiliaryFlag(const bool& flag) = 0;
};

} // namespace veyPlugin
