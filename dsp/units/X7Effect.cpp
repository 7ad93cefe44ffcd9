/*
 * Derives the rate-dependent constants from the stream and decides for each block whether an
 * effect must render. setStreamInfo() sets the tail length; beginTail() reloads the countdown from
 * it while input sounds and runs it down over silent blocks.
 */
#include "dsp/units/X7Effect.h"

#include <dsp/framework/wzStreamInfo.h>

X7Effect::X7Effect(vey::INode* parent, wzStreamInfo* streamInfo) : wzDSP(parent, streamInfo)
{
    X7Effect::setStreamInfo(streamInfo);
}

bool X7Effect::setStreamInfo(wzStreamInfo* info)
{
    if (!info) {
        m_tailCountdown = 0;
        return true;
    }
    const float rate = info->sampleRate();
    // A rate of 0 would poison every coefficient with infinities: keep the last good one.
    if (rate > 0.0f) {
        m_sampleRate = rate;
        m_inverseRate = 1.0f / rate;
        m_smoothingStep = m_inverseRate * 32.0f;
        // At 44100 Hz this cap takes hold from blocks of 1379 frames.
        if (static_cast<float>(info->blockSize()) * m_smoothingStep > 1.0f)
            m_smoothingStep = 1.0f / static_cast<float>(info->blockSize());
        m_tailLength = static_cast<int>(m_sampleRate * TailSeconds);
    }
    wzDSP::setStreamInfo(info);
    m_tailCountdown = 0;
    return true;
}

X7Effect::Tail X7Effect::beginTail(int frames, int* flags, bool moving)
{
    if (!(*flags & InputSilent)) {
        m_tailCountdown = m_tailLength;
        *flags &= ~OutputSilent;
        return Tail::Run;
    }
    if (m_tailCountdown > 0) {
        // A tail of 8820 frames lasts 18 silent blocks of 512, and the count may end below 0.
        m_tailCountdown -= frames;
        *flags &= ~OutputSilent;
        return Tail::Run;
    }
    *flags |= OutputSilent;
    return moving ? Tail::Ramp : Tail::Skip;
}
