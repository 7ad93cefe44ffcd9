#pragma once

// The pictures the jog-wheel display test uploads: 198 × 198 RGB PNGs, drawn
// once per process, turned by 180 degrees where they carry text because the
// displays are mounted upside down.

#include "QFFramework/Utilities/Storage/Buffer.h"

#include <cstdint>

namespace QF {

class JogWheelDisplayTestImageProvider
{
public:
    static constexpr int kSize = 198;

    virtual ~JogWheelDisplayTestImageProvider() = default;
    // 0 white, 1 and 2 the colour chart at 100 % and 25 %, 3 the display's
    // number (1 for index 0, else 2); a new copy, empty for any other number.
    virtual RCPtr<LIBuffer> GetImage(int32_t imageNumber, int32_t displayIndex) const;
};

} // namespace QF
