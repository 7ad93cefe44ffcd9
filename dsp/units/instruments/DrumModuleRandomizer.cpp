/*
 * Fills drum pads with blended random settings and moves kits in and out of an undo history. One
 * byte buffer, m_snapshot, carries each kit between the drum module and that history: capture
 * writes it, restore reads it. A repeated randomize first goes back to the history's base kit, so
 * tries do not pile on one another. Undo and redo fetch a neighbouring snapshot, restore it and
 * then send the values through setAndReport, because restore only stores them.
 */
#include "dsp/units/instruments/DrumModuleRandomizer.h"

#include "dsp/units/instruments/DrumModule.h"
#include "dsp/units/blocks/X7Random.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int kFirst = DrumModule::FirstPadRow;
constexpr int kLast = DrumModule::NumericRows - 1; // 1300
constexpr int kValues = kLast - kFirst + 1;        // 1296
constexpr int kFirstText = DrumModule::FirstTextRow;
constexpr int kTexts = DrumModule::Pads * DrumModule::TextRows; // 240

} // namespace

DrumModuleRandomizer::DrumModuleRandomizer(DrumModule* unit) : AbstractRandomizerModel(unit, 30), m_drum(unit)
{
    m_groups.push_back({QStringLiteral("Presets"), 0, 1});
    m_groups.push_back({QStringLiteral("Parameters"), 1, 0});
    // Pad p sits at group p + 1, behind the two mode groups; selected relies on this order when it
    // reads group pad + 2 for a pad counted from 0.
    for (int p = 1; p <= RandomizedPads; ++p)
        m_groups.push_back({QStringLiteral("Pad %1").arg(p), p + 1, 1});
}

void DrumModuleRandomizer::capture()
{
    // The buffer begins with 1296 raw floats, 5184 bytes, and restore counts on this layout.
    // Resizing also cuts off the texts of an earlier capture.
    m_snapshot.resize(size_t(kValues) * 4);
    for (int i = 0; i < kValues; ++i) {
        const float v = m_drum->getParameterValue(kFirst + i);
        std::memcpy(m_snapshot.data() + size_t(i) * 4, &v, 4);
    }
    // Every text chunk whole, with its size: paths and curves can be long.
    for (int t = 0; t < kTexts; ++t) {
        int size = 0;
        const void* data = m_drum->getChunk(uint32_t(kFirstText + t), size);
        if (!data || size < 0)
            size = 0;
        const size_t at = m_snapshot.size();
        // An empty text still takes its four size bytes, which keeps the later chunks matched to
        // their numbers.
        m_snapshot.resize(at + 4 + size_t(size));
        const int32_t stored = size;
        std::memcpy(m_snapshot.data() + at, &stored, 4);
        if (size > 0)
            std::memcpy(m_snapshot.data() + at + 4, data, size_t(size));
    }
}

void DrumModuleRandomizer::restore()
{
    if (m_snapshot.size() < size_t(kValues) * 4)
        return;
    for (int i = 0; i < kValues; ++i) {
        float v;
        std::memcpy(&v, m_snapshot.data() + size_t(i) * 4, 4);
        m_drum->storeValue(kFirst + i, v);
    }
    size_t at = size_t(kValues) * 4;
    for (int t = 0; t < kTexts && at + 4 <= m_snapshot.size(); ++t) {
        int32_t size;
        std::memcpy(&size, m_snapshot.data() + at, 4);
        at += 4;
        if (size < 0 || at + size_t(size) > m_snapshot.size())
            return;
        if (size > 0)
            m_drum->setChunk(uint32_t(kFirstText + t), m_snapshot.data() + at, size);
        at += size_t(size);
    }
}

// Splits the row into a pad and an offset in its 81 rows. Row 233 lies 228 after the first, so pad
// 2, offset 66; that is layer row (66 - 43) % 19 = 4, taken only when amount is above 0.7.
bool DrumModuleRandomizer::selected(int index, float amount) const
{
    const int pad = (index - kFirst) / DrumModule::PadRows;
    const int k = (index - kFirst) % DrumModule::PadRows;
    if (pad < 0 || pad >= RandomizedPads || !m_groups[size_t(pad) + 2].enabled)
        return false;
    if (k >= 4 && k <= 35)
        return true;
    if (k < DrumModule::FirstLayerOffset || amount <= 0.7f)
        return false;
    const int j = (k - DrumModule::FirstLayerOffset) % DrumModule::LayerRows;
    return j == 1 || j == 2 || (j >= 4 && j <= 14);
}

void DrumModuleRandomizer::randomize()
{
    if (!started) {
        capture();
        history.reset(m_snapshot.data(), int(m_snapshot.size()));
        history.push(m_snapshot.data(), int(m_snapshot.size()));
        started = true;
    } else {
        if (history.copyBase(m_snapshot))
            restore();
    }
    const float a = 0.2f + 0.8f * x7RandomUnit();
    const bool parameters = m_groups[Parameters].enabled != 0;
    for (int i = kFirst; i <= kLast; ++i) {
        const float base = m_drum->getParameterValue(i);
        setAndReport(i, base);
        if (parameters && selected(i, a)) {
            const float r = float(std::rand()) * (1.0f / 2147483648.0f);
            // With a = 0.5, base 0.8 and r = 0.2 the setting becomes 0.5.
            setAndReport(i, a * r + (1.0f - a) * base);
        }
    }
    started = true;
}

void DrumModuleRandomizer::commit()
{
    capture();
    history.push(m_snapshot.data(), int(m_snapshot.size()));
    started = true;
}

void DrumModuleRandomizer::undo()
{
    if (history.undoCount() > 0 && history.hasBase() && history.previous(m_snapshot)) {
        restore();
        for (int i = kFirst; i <= kLast; ++i)
            setAndReport(i, m_drum->getParameterValue(i));
    }
    started = true;
}

void DrumModuleRandomizer::redo()
{
    if (history.redoCount() > 0 && history.hasBase() && history.next(m_snapshot)) {
        restore();
        for (int i = kFirst; i <= kLast; ++i)
            setAndReport(i, m_drum->getParameterValue(i));
    }
    started = true;
}

void DrumModuleRandomizer::setGroupEnabled(int index, int mode)
{
    AbstractRandomizerModel::setGroupEnabled(index, mode);
    // The two modes exclude each other: switching either one sets the other to the opposite.
    if (index == Presets)
        m_groups[Parameters].enabled = m_groups[Presets].enabled ? 0 : 1;
    else if (index == Parameters)
        m_groups[Presets].enabled = m_groups[Parameters].enabled ? 0 : 1;
    capture();
    history.setBase(m_snapshot.data(), int(m_snapshot.size()));
}

void DrumModuleRandomizer::setAllGroupsEnabled(int enabled)
{
    // The base call may change the mode flags too, so they are put back to keep exactly one mode
    // on.
    const int presets = m_groups[Presets].enabled, parameters = m_groups[Parameters].enabled;
    AbstractRandomizerModel::setAllGroupsEnabled(enabled);
    m_groups[Presets].enabled = presets;
    m_groups[Parameters].enabled = parameters;
    capture();
    // The kit as it stands becomes the base from which the next randomize starts.
    history.setBase(m_snapshot.data(), int(m_snapshot.size()));
}
