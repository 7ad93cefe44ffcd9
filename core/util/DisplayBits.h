#pragma once

#include <QString>

#include <cstdint>

// Packs one-bit pixels of a controller display image into hexadecimal text, seven bits per
// byte: the bit goes into the accumulator at the shift (ignored from 32 on); every seventh
// call appends the accumulator as two upper-case hex digits and clears accumulator and counter.
void packDisplayBit(int bit, uint8_t& accumulator, QString& text, uint8_t& counter, int shift);
