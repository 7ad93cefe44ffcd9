#pragma once

#include "dsp/framework/IStreamInfoInterface.h"
#include "dsp/framework/InterfaceComponent.h"

// The format and musical time of the stream that a group of DSP nodes shares.
// A plain value holder: the owner creates and deletes it, and every node that
// holds the pointer must be detached first. No locks; tempo and position are
// written on the audio thread right before the nodes read them.
class wzStreamInfo : public vey::CInterfaceComponent, public veyPlugin::IStreamInfoInterface
{
public:
    wzStreamInfo() = default;
    ~wzStreamInfo() override;

    wzStreamInfo(const wzStreamInfo&) = delete;
    wzStreamInfo& operator=(const wzStreamInfo&) = delete;

    bool setTempo(double bpm) override;
    void advance(int frames) override;
    float sampleRate() const override { return m_sampleRate; }
    void setSampleRate(const float& rate) override;
    int blockSize() const override { return m_blockSize; }
    void setBlockSize(const int& frames) override { m_blockSize = frames; }
    int inputChannels() const override { return m_inputChannels; }
    void setInputChannels(const int& channels) override { m_inputChannels = channels; }
    int outputChannels() const override { return m_outputChannels; }
    void setOutputChannels(const int& channels) override { m_outputChannels = channels; }
    double beatPosition() const override { return m_beatPosition; }
    void setBeatPosition(const double& beat) override;
    double startBeat() const override { return m_startBeat; }
    void setStartBeat(const double& beat) override { m_startBeat = beat; }
    double barLength() const override { return m_barLength; }
    // Throws std::runtime_error("Bad Value!") unless beats > 0.
    void setBarLength(const double& beats) override;
    double tempo() const override { return m_tempo; }
    double beatsPerSample() const override { return m_beatsPerSample; }
    void setBeatsPerSample(const double& value) override { m_beatsPerSample = value; }
    double samplesPerBeat() const override { return m_samplesPerBeat; }
    void setSamplesPerBeat(const double& value) override { m_samplesPerBeat = value; }
    bool isPlaying() const override { return m_playing; }
    void setPlaying(const bool& playing) override { m_playing = playing; }
    float* bufferA() const override { return m_bufferA; }
    float* bufferB() const override { return m_bufferB; }
    bool auxiliaryFlag() const override { return m_auxiliaryFlag; }
    void setAuxiliaryFlag(const bool& flag) override { m_auxiliaryFlag = flag; }

    // Position inside the bar; follows setBeatPosition and advance.
    double barPhase() const { return m_barPhase; }
    double timeSignatureNumerator() const { return m_numerator; }
    double timeSignatureDenominator() const { return m_denominator; }

private:
    void updateBarPhase();

    float m_sampleRate = 44100.0f;
    int m_blockSize = 1024;
    int m_inputChannels = 2;
    int m_outputChannels = 2;
    double m_beatPosition = 0.0;
    double m_startBeat = 0.0;
    double m_barLength = 4.0;
    double m_tempo = 120.0;
    double m_beatsPerSample = 120.0 / (60.0 * 44100.0);
    double m_samplesPerBeat = 22050.0;
    bool m_playing = false;
    bool m_auxiliaryFlag = false;
    double m_numerator = 4.0;
    double m_denominator = 4.0;
    float* m_bufferA = nullptr;
    float* m_bufferB = nullptr;
    double m_barPhase = 0.0;
};
