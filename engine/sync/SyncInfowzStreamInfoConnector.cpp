/*
 * Carries tempo and beat between a group's clock and a private one, and moves the private clock
 * forward by a block before writing its beat to a stream info.
 */
#include "engine/sync/SyncInfowzStreamInfoConnector.h"

#include <dsp/framework/wzStreamInfo.h>

#include <QDebug>

#include <cmath>

namespace vey {

SyncInfowzStreamInfoConnector::SyncInfowzStreamInfoConnector() : m_syncInfo(makeRefcounted<SyncInfo>()) {}

SyncInfowzStreamInfoConnector::~SyncInfowzStreamInfoConnector() = default;

void SyncInfowzStreamInfoConnector::copyTo(const refptr<SyncInfo>& target)
{
    target->tempo = m_syncInfo->tempo;
    target->setCurrentBeat(m_syncInfo->currentBeat);
}

void SyncInfowzStreamInfoConnector::copyFrom(const refptr<SyncInfo>& source)
{
    m_syncInfo->setCurrentBeat(source->currentBeat);
    m_syncInfo->tempo = source->tempo;
}

void SyncInfowzStreamInfoConnector::advance(int frames, wzStreamInfo* stream)
{
    // A negative tempo leaves both the clock and the stream untouched.
    if (!stream || m_syncInfo->tempo < 0.0)
        return;
    const double tempo = m_syncInfo->tempo;
    const double rate = stream->sampleRate();
    // At tempo 120 and 48000 Hz, 480 frames advance the clock by 0.02 beats. A rate of 0 gives no
    // movement rather than a division by zero.
    const double beats = rate > 0.0 ? tempo / (rate * 60.0) * frames : 0.0;
    // This only logs; setCurrentBeat below then throws, so the stream keeps its previous beat.
    if (!std::isfinite(beats)) {
        qCritical("Beats invalid:");
        qCritical() << "* Beats" << beats;
        qCritical() << "* numSamples" << frames;
        qCritical() << "* tempo" << tempo;
        qCritical() << "* sampleRate" << rate;
    }
    m_syncInfo->setCurrentBeat(m_syncInfo->currentBeat + beats);
    stream->setBeatPosition(m_syncInfo->currentBeat);
}

} // namespace vey
