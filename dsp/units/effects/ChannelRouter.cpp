/*
 * Copies input channels to six outputs by a table of source numbers that apply derives from the
 * parameters. The process method takes one snapshot of that table and uses it both for the samples
 * and for the layout bits it reports, so the two agree within a block.
 */
#include "dsp/units/effects/ChannelRouter.h"

#include "dsp/tables/UnitTables.h"

#include <dsp/framework/wzParameterType.h>

namespace {
constexpr int SurroundPair = 0x100000;
constexpr int Centre = 0x200000;
constexpr int Lfe = 0x400000;
constexpr int ExtraPair = 0x800000;
} // namespace

ChannelRouter::ChannelRouter(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::ChannelRouter);
    for (int i = 0; i < 6; ++i)
        apply(i);
}

void ChannelRouter::apply(int index)
{
    const wzParameterType* type = UnitTables::ChannelRouter.rows[index].type;
    const int s = type ? type->toIndex(value(index)) : 0;
    // Clamped because process uses the number minus 1 as an index into the inputs.
    m_source[index] = s < 0 ? 0 : s > 6 ? 6 : s;
}

void ChannelRouter::setParameterValue(int index, float value)
{
    X7Effect::setParameterValue(index, value);
    if (index >= 0 && index < 6)
        apply(index);
}

bool ChannelRouter::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    for (int i = 0; i < 6; ++i)
        apply(i);
    return true;
}

void ChannelRouter::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    if (!inputs || !outputs || !flags || frames <= 0)
        return;
    // Silent input is only flagged; the output buffers are left unwritten.
    if (*flags & InputSilent) {
        *flags |= OutputSilent;
        return;
    }
    // Silence is a constant zero rather than a block-sized buffer, so no block size can
    // outgrow it; a channel the patch does not carry (null) reads as silence.
    int src[6];
    for (int o = 0; o < 6; ++o)
        src[o] = m_source[o];
    for (int i = 0; i < frames; ++i) {
        const int k = offset + i;
        // All six samples of a frame are read before one is written; otherwise swapping left and
        // right in place would read an overwritten channel.
        float v[6];
        for (int o = 0; o < 6; ++o)
            v[o] = src[o] && inputs[src[o] - 1] ? inputs[src[o] - 1][k] : 0.0f;
        for (int o = 0; o < 6; ++o)
            if (outputs[o])
                outputs[o][k] = v[o];
    }
    const int incoming = *flags;
    // Sources 1 and 2 always count as present, the others only if the incoming flags carry their
    // group. Feeding source 1 to the centre output therefore sets Centre even for a stereo input.
    auto present = [incoming](int s) {
        switch (s) {
        case 1:
        case 2:
            return true;
        case 3:
        case 4:
            return (incoming & SurroundPair) != 0;
        case 5:
            return (incoming & Centre) != 0;
        case 6:
            return (incoming & Lfe) != 0;
        default:
            return false;
        }
    };
    // The group bits are rebuilt from the outputs, and ExtraPair stays cleared because only six
    // channels are written.
    int f = incoming & ~(SurroundPair | Centre | Lfe | ExtraPair);
    if (present(src[2]) || present(src[3]))
        f |= SurroundPair;
    if (present(src[4]))
        f |= Centre;
    if (present(src[5]))
        f |= Lfe;
    *flags = f & ~OutputSilent;
}
