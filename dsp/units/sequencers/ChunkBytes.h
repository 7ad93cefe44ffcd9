#pragma once

#include <cstdint>
#include <cstring>

// Native-order fields of a stored chunk, read without alignment assumptions.
inline int32_t x7ReadInt32(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline float x7ReadFloat(const uint8_t* p)
{
    float v;
    std::memcpy(&v, p, 4);
    return v;
}
