/*
 * Supplies the value types for 2D drawing: points, sizes, rectangles and float colours, with
 * conversions from double coordinates to whole pixels. Rectangles are stored as an origin plus an
 * extent, and their edges are derived on demand, so changing x or y moves the far edge too. The
 * types own nothing and are copied freely.
 */
#pragma once

#include "QFFramework/Utilities/Computation/MathUtils.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace QF {

template <class T> struct PointT
{
    T x{};
    T y{};
    PointT() = default;
    PointT(T x_, T y_) : x(x_), y(y_) {}
    PointT operator+(const PointT& o) const { return {x + o.x, y + o.y}; }
    PointT operator-(const PointT& o) const { return {x - o.x, y - o.y}; }
    bool operator==(const PointT& o) const;
    bool operator!=(const PointT& o) const { return !(*this == o); }
};

// Double and float points compare with a small tolerance, integer ones exactly.
constexpr double kGeometryEpsilon = 2.220446049250313e-15;
template <class T> bool PointT<T>::operator==(const PointT& o) const
{
    // The tolerance is absolute, so it absorbs rounding noise near zero. Doubles of magnitude 16
    // or more lie further apart than this, and there the test amounts to exact equality.
    if constexpr (std::is_floating_point_v<T>)
        return std::fabs(double(x - o.x)) < kGeometryEpsilon && std::fabs(double(y - o.y)) < kGeometryEpsilon;
    else
        return x == o.x && y == o.y;
}

inline PointT<int> ToIntPoint(const PointT<double>& p)
{
    return {RoundToInt(p.x), RoundToInt(p.y)};
}

struct SizeT
{
    int width = 0;
    int height = 0;
    bool operator==(const SizeT& o) const { return width == o.width && height == o.height; }
};

// Right and bottom edges (x + width, y + height) are exclusive.
template <class T> struct RectT
{
    T x{};
    T y{};
    T width{};
    T height{};
    RectT() = default;
    RectT(T x_, T y_, T w, T h) : x(x_), y(y_), width(w), height(h) {}
    static RectT FromCorners(T left, T top, T right, T bottom)
    {
        return {left, top, right - left, bottom - top};
    }
    template <class U> static RectT From(const RectT<U>& r)
    {
        return {static_cast<T>(r.x), static_cast<T>(r.y), static_cast<T>(r.width), static_cast<T>(r.height)};
    }

    T Right() const { return x + width; }
    T Bottom() const { return y + height; }
    bool IsEmpty() const
    {
        // Extents up to about one double rounding step at 1.0 count as empty, as do negative ones.
        if constexpr (std::is_floating_point_v<T>)
            return width <= T(2.220446049250313e-16) || height <= T(2.220446049250313e-16);
        else
            return width <= 0 || height <= 0;
    }
    bool Contains(const PointT<T>& p) const
    {
        return x <= p.x && p.x < x + width && y <= p.y && p.y < y + height;
    }
    bool Intersects(const RectT& b) const
    {
        // The comparisons are strict, so rectangles that merely share an edge do not intersect:
        // 0..10 and 10..20 give false.
        return x < b.x + b.width && y < b.y + b.height && b.x < x + width && b.y < y + height;
    }
    // In place; tells whether the intersection is not empty.
    bool Intersect(const RectT& b)
    {
        const T nx = x > b.x ? x : b.x;
        const T ny = y > b.y ? y : b.y;
        // Both far edges must be read before x and y are overwritten, because Right() and Bottom()
        // depend on them. Disjoint input leaves a negative extent: 0..10 with 20..30 gives x 20,
        // width -10, and the result is false.
        const T r = Right() < b.Right() ? Right() : b.Right();
        const T bt = Bottom() < b.Bottom() ? Bottom() : b.Bottom();
        x = nx;
        y = ny;
        width = r - nx;
        height = bt - ny;
        return !IsEmpty();
    }
    bool operator==(const RectT& o) const
    {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
};

inline RectT<int> ToIntRect(const RectT<double>& r)
{
    // Position and extent are rounded separately, so the right edge may differ from the rounded
    // original edge: x 0.4 with width 1.4 becomes 0 and 1, although the edge was at 1.8.
    return {RoundToInt(r.x), RoundToInt(r.y), RoundToInt(r.width), RoundToInt(r.height)};
}

// Both edges take the floor; a negative extent is made positive first.
inline RectT<double> SnapToWholePixels(RectT<double> r)
{
    if (r.width < 0) {
        r.x += r.width;
        r.width = -r.width;
    }
    if (r.height < 0) {
        r.y += r.height;
        r.height = -r.height;
    }
    // The extent comes from the two floored edges, not from flooring the width, so rectangles
    // sharing an edge still share it afterwards. For x 1.6 and width 2.6 the edges 1.6 and 4.2
    // become 1 and 4, giving width 3.
    const double left = MathUtils::FloorTolerant(r.x);
    const double top = MathUtils::FloorTolerant(r.y);
    return {left, top, MathUtils::FloorTolerant(r.x + r.width) - left,
            MathUtils::FloorTolerant(r.y + r.height) - top};
}

struct ColorF
{
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    float alpha = 0.0f;

    static ColorF FromARGB(uint32_t argb);
    static ColorF FromARGB(const uint32_t* argb) { return FromARGB(*argb); }
    // Two hex digits set alpha only, six the colour only, eight all four;
    // other lengths and a null text change nothing.
    void FromString(const char* text);
    uint32_t ToARGB() const;
    std::string ToString() const;
    bool operator==(const ColorF& o) const
    {
        return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
    }
};

} // namespace QF
