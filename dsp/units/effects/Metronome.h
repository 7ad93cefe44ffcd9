#pragma once

#include "dsp/units/X7Effect.h"

class X7RenderContext;

// A click on every beat of the transport, accented on the first beat of each bar: a decaying
// square wave into the patch's front pair or one of 16 auxiliary output buses. Switching it
// on or off is reported once to the patch's play target.
class Metronome : public X7Effect
{
public:
    explicit Metronome(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void setParameterValue(int index, float value) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;

    float period() const { return m_period; }
    float accentPeriod() const { return m_accentPeriod; }
    float level() const { return m_level; }
    float clickValue() const { return m_click; }

private:
    void apply(int index);
    void render(float* l, float* r, int n);

    bool m_on = false;
    bool m_reported = false;
    float m_level = 0.0f;
    float m_decay = 0.0f;
    float m_period = 44.1f;
    float m_accentPeriod = 22.05f;
    float m_accent = 0.14f;
    float m_click = 0.0f;
    float m_halfPeriod = 44.1f;
    float m_countdown = 0.0f;
    veyPlugin::IDSPInterface* m_playTarget = nullptr;
    X7RenderContext* m_context = nullptr;
    int m_bus = 0;
};
