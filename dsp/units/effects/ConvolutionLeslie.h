#pragma once

#include "dsp/units/X7Effect.h"

#include <vector>

class X7ContentItem;

// A rotating speaker by convolution: the mono sum runs through one of a set of impulse
// responses recorded at successive rotor angles, and the response in use steps through the set
// at the rotor speed. The wet signal is added on top of the dry signal in place. The set is the
// device's "tonewheels/leslie760.wav", loaded through the patch's content cache at creation;
// without it (or with a set whose loop length or row count makes no sense) the unit leaves
// every block as it was.
class ConvolutionLeslie : public X7Effect
{
public:
    static constexpr int MaxLength = 1024;
    static constexpr const char* ResponsePath = "tonewheels/leslie760.wav";

    explicit ConvolutionLeslie(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
    ~ConvolutionLeslie() override;

    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void setParameterValue(int index, float value) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;

    bool hasResponses() const { return m_table != nullptr; }
    // Response length (the sample's loop length) and number of rotor positions.
    int responseLength() const { return m_length; }
    int positions() const { return m_rows; }
    float position() const { return m_position; }
    float speed() const { return m_speed; }

private:
    void takeResponses(X7ContentItem* item);
    void applySpeed();

    X7ContentItem* m_item = nullptr;
    // 16-bit content converted once at creation; float content is read where it lies.
    std::vector<float> m_converted;
    const float* m_table = nullptr;
    int m_length = 0;
    int m_rows = 0;
    // The last L inputs twice over, so that each convolution reads one contiguous run.
    float m_history[2 * MaxLength] = {};
    int m_write = 0;
    float m_position = 0.0f;
    float m_speed = 0.0f;
};
