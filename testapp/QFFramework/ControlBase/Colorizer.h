#pragma once

#include "QFFramework/ObjectBase/RefCountedObject.h"
#include "QFFramework/Utilities/Graphics/Geometry.h"
#include "QFFramework/Utilities/Storage/StringT.h"

namespace QF {

enum class ColorType : int32_t
{
    Solid = 0,
    LinearGradient = 1,
    RadialGradient = 2
};

// A named fill of the skin; constructed with all values and never changed.
class LColorizer : public virtual LRefCountedObject
{
public:
    LColorizer(const String& name, ColorType type, const ColorF& color, float startX, float startY,
               float endX, float endY, const ColorF& endColor)
        : mName(name), mColorType(type), mColor(color), mGradientEndColor(endColor), mGradientStartX(startX),
          mGradientStartY(startY), mGradientEndX(endX), mGradientEndY(endY)
    {
    }

    const String mName;
    const ColorType mColorType;
    const ColorF mColor;
    const ColorF mGradientEndColor;
    const float mGradientStartX;
    const float mGradientStartY;
    const float mGradientEndX;
    const float mGradientEndY;

    // Solid, or a gradient whose two colours are equal: painted as one colour.
    bool IsSolid() const { return mColorType == ColorType::Solid || mColor == mGradientEndColor; }
};

} // namespace QF
