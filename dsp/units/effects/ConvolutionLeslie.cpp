#include "dsp/units/effects/ConvolutionLeslie.h"

#include "dsp/content/ContentLoading.h"
#include "dsp/content/X7ContentItem.h"
#include "dsp/tables/UnitTables.h"
#include "dsp/units/X7PatchServices.h"
#include "dsp/units/blocks/X7Random.h"

#include <cmath>
#include <cstring>

ConvolutionLeslie::ConvolutionLeslie(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7Effect(parent, streamInfo)
{
    X7PatchServices* patch = x7ServicesOf(parent);
    X7ContentCache* cache = patch ? patch->contentCache() : nullptr;
    if (cache)
        takeResponses(content::load(cache, ResponsePath, true, false));
    installUnitTable(*this, UnitTables::ConvolutionLeslie);
    applySpeed();
}

ConvolutionLeslie::~ConvolutionLeslie()
{
    if (m_item)
        X7ContentItem::release(m_item);
}

void ConvolutionLeslie::takeResponses(X7ContentItem* item)
{
    if (!item)
        return;
    const Sample* sample = nullptr;
    if (item->isSample) {
        const X7SampleMapEntry* entry = static_cast<SampleMap*>(item)->lookup(60, 64);
        if (entry && entry->item && entry->item->isSample)
            sample = static_cast<const Sample*>(entry->item);
    }
    // One response per loop length; a length the history cannot hold, or a set without a
    // whole row, is no set at all: the unit then adds nothing rather than reading past either.
    const int length = sample ? sample->loopLength : 0;
    const int rows = length > 0 && sample ? sample->frames / length : 0;
    const bool wellFormed = sample && sample->data && length >= 1 && length <= MaxLength && rows >= 1 &&
                            (sample->bitDepth == 16 || sample->bitDepth == 32);
    if (!wellFormed) {
        X7ContentItem::release(item);
        return;
    }
    if (sample->bitDepth == 16) {
        const int16_t* in = sample->int16Data();
        m_converted.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(length));
        for (std::size_t i = 0; i < m_converted.size(); ++i)
            m_converted[i] = static_cast<float>(in[i]) * (1.0f / 32768.0f);
        m_table = m_converted.data();
    } else {
        m_table = sample->floatData();
    }
    m_item = item;
    m_length = length;
    m_rows = rows;
}

void ConvolutionLeslie::applySpeed()
{
    const float x = totalCount() > 0 ? value(0) : 0.5f;
    m_speed = static_cast<float>(m_rows + 1) * 10.0f * x * x * inverseSampleRate();
}

void ConvolutionLeslie::setParameterValue(int index, float value)
{
    X7Effect::setParameterValue(index, value);
    if (index == 0)
        applySpeed();
}

bool ConvolutionLeslie::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    if (!info)
        return true;
    applySpeed();
    std::memset(m_history, 0, sizeof m_history);
    m_write = 0;
    m_position = 0.0f;
    return true;
}

void ConvolutionLeslie::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    if (!m_table || !inputs || !outputs || !flags || frames <= 0)
        return;
    const float rows = static_cast<float>(m_rows);
    if (beginTail(frames, flags, false) == Tail::Skip) {
        m_position = std::fmod(m_position + m_speed * static_cast<float>(frames), rows);
        return;
    }
    const int L = m_length;
    const float* inL = inputs[0] + offset;
    const float* inR = inputs[1] + offset;
    float* outL = outputs[0] + offset;
    float* outR = outputs[1] + offset;
    for (int n = 0; n < frames; ++n) {
        // A whisper of noise keeps the sums out of subnormal numbers.
        const float v = 0.1f * (inL[n] + inR[n]) + 1.0e-6f * x7RandomUnit();
        m_history[m_write] = v;
        m_history[m_write + L] = v;
        if (--m_write < 0)
            m_write = L - 1;
        m_position += m_speed;
        if (m_position >= rows)
            m_position -= rows;
        int row = static_cast<int>(m_position);
        row = row < 0 ? 0 : row >= m_rows ? m_rows - 1 : row;
        // history[t + k], t the new write index: k = 1 meets the newest input, k = 0 the
        // oldest still held.
        const float* h = m_history + m_write;
        const float* response = m_table + static_cast<std::size_t>(row) * static_cast<std::size_t>(L);
        // Eight running sums the compiler can keep in one vector register: the response is
        // long enough that a single sum would be bound by the latency of its additions.
        float lanes[8] = {};
        int k = 0;
        for (; k + 8 <= L; k += 8)
            for (int j = 0; j < 8; ++j)
                lanes[j] += response[k + j] * h[k + j];
        float c =
            ((lanes[0] + lanes[4]) + (lanes[1] + lanes[5])) + ((lanes[2] + lanes[6]) + (lanes[3] + lanes[7]));
        for (; k < L; ++k)
            c += response[k] * h[k];
        outL[n] += c;
        outR[n] += c;
    }
}
