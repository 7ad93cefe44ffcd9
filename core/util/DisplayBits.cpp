/*
 * Collects pixels bit by bit in variables the caller keeps between calls, and turns each group of
 * seven into text.
 */
#include "core/util/DisplayBits.h"

void packDisplayBit(int bit, uint8_t& accumulator, QString& text, uint8_t& counter, int shift)
{
    if (shift >= 0 && shift < 32)
        accumulator = uint8_t(accumulator | (uint32_t(bit & 1) << shift));
    const uint8_t before = counter;
    counter = uint8_t(counter + 1);
    // Seven set bits at shifts 0 to 6 make 0x7F, appended as "7F".
    if (before == 6) {
        text += QStringLiteral("%1").arg(accumulator, 2, 16, QLatin1Char('0')).toUpper();
        counter = 0;
        accumulator = 0;
    }
}
