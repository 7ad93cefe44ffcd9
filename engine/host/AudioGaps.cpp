/*
 * Records stretches of silence from the audio threads and hands them to a single watcher. A report
 * first adds to the totals of its kind and then tries to claim a queue slot, so a full queue costs
 * the entry but not the sums. The watcher drains the slots in the order they were claimed and
 * turns each monotonic time into wall-clock time for the log. The read index is a plain number, so
 * one thread at a time may take or log gaps.
 */
#include "engine/host/AudioGaps.h"

#include "core/util/LoggingCategories.h"

#include <QDateTime>
#include <QDebug>
#include <QString>

#include <time.h>

AudioGaps::AudioGaps()
{
    // Slot i starts out free for write position i. From then on a slot holding p is free for write
    // p, and one holding p + 1 has the gap of read p.
    for (size_t i = 0; i < Slots; ++i)
        m_slots[i].sequence.store(i, std::memory_order_relaxed);
}

int64_t AudioGaps::now() noexcept
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void AudioGaps::report(Kind kind, int64_t frames, uint32_t rate, bool unreported) noexcept
{
    if (kind < 0 || kind >= KindCount)
        return;
    const int64_t when = now();
    m_counts[size_t(kind)].fetch_add(1, std::memory_order_relaxed);
    // 441 frames at 44100 Hz add 10000 microseconds. With a rate of zero the gap is counted but
    // adds no length.
    if (rate)
        m_microseconds[size_t(kind)].fetch_add(frames * 1000000 / int64_t(rate), std::memory_order_relaxed);
    uint64_t position = m_writeIndex.load(std::memory_order_relaxed);
    for (;;) {
        Slot& slot = m_slots[position % Slots];
        const uint64_t sequence = slot.sequence.load(std::memory_order_acquire);
        if (sequence == position) {
            // Winning the exchange gives this slot to the caller alone; losing it reloads position
            // with the current index for another try.
            if (m_writeIndex.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
                slot.gap = Gap{kind, frames, rate, when, unreported};
                // Must follow the write of the gap: the reader's acquire load of this number is
                // what makes the gap visible to it.
                slot.sequence.store(position + 1, std::memory_order_release);
                return;
            }
        } else if (sequence < position) {
            // The watcher has not taken the gap of the previous turn yet: the queue is full.
            m_lost.fetch_add(1, std::memory_order_relaxed);
            return;
        } else {
            position = m_writeIndex.load(std::memory_order_relaxed);
        }
    }
}

size_t AudioGaps::takeNew(const std::function<void(const Gap&)>& each, int64_t* lost)
{
    size_t taken = 0;
    for (;;) {
        Slot& slot = m_slots[m_readIndex % Slots];
        if (slot.sequence.load(std::memory_order_acquire) != m_readIndex + 1)
            break;
        const Gap gap = slot.gap;
        // Frees the slot for the write one turn later: after read 0 it holds 256, just what write
        // position 256 waits for. The gap is copied before this, as a writer may overwrite it at
        // once.
        slot.sequence.store(m_readIndex + Slots, std::memory_order_release);
        ++m_readIndex;
        ++taken;
        if (each)
            each(gap);
    }
    const int64_t dropped = m_lost.exchange(0, std::memory_order_relaxed);
    if (lost)
        *lost = dropped;
    return taken;
}

size_t AudioGaps::logNew(QString* last)
{
    const int64_t monotonic = now();
    const QDateTime wallClock = QDateTime::currentDateTime();
    int64_t lost = 0;
    const size_t logged = takeNew(
        [&](const Gap& gap) {
            // A gap seen 1500000000 ns before the call is placed 1500 ms before the wall-clock
            // time taken with it.
            const QDateTime at = wallClock.addMSecs(-(monotonic - gap.when) / 1000000);
            const QString text =
                QStringLiteral("%1%2, %3 ms, at %4")
                    .arg(QLatin1String(name(gap.kind)),
                         gap.unreported ? QStringLiteral(" (not reported by the device)") : QString())
                    .arg(gap.milliseconds(), 0, 'f', 1)
                    .arg(at.toString(QStringLiteral("HH:mm:ss.zzz")));
            // Read at logging time, so the sums may already include gaps still queued behind this
            // one.
            const Total sum = total(gap.kind);
            qCWarning(lcDeviceManagerAlsa()).noquote()
                << QStringLiteral("Audio gap: %1 (%2 of this kind, %3 ms in all)")
                       .arg(text)
                       .arg(sum.count)
                       .arg(sum.milliseconds, 0, 'f', 1);
            if (last)
                *last = text;
        },
        &lost);
    if (lost > 0)
        qCWarning(lcDeviceManagerAlsa()).noquote()
            << QStringLiteral(
                   "Audio gaps: %1 more came too fast to be logged one by one; the totals hold them")
                   .arg(lost);
    return logged;
}

AudioGaps::Total AudioGaps::total(Kind kind) const
{
    if (kind < 0 || kind >= KindCount)
        return {};
    return {m_counts[size_t(kind)].load(std::memory_order_relaxed),
            double(m_microseconds[size_t(kind)].load(std::memory_order_relaxed)) / 1000.0};
}

const char* AudioGaps::name(Kind kind)
{
    switch (kind) {
    case DeviceXrun:
        return "device xrun";
    case LateBlock:
        return "block not filled in time";
    case ReaderDry:
        return "track reader ran dry";
    default:
        return "unknown";
    }
}

AudioGaps& audioGaps()
{
    static AudioGaps gaps;
    return gaps;
}
