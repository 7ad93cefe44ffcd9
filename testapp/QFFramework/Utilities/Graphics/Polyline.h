/*
 * Collects points into an outline and builds curves, rounded rectangles and mirrored copies from
 * them. The shape builders feed AddPoint, which can drop near-duplicates, and Close finishes an
 * outline by repeating its first point. Changes to points or line width raise one shared flag,
 * which TakeModified reads and clears. Code that writes through GetAt has to raise that flag
 * itself, as the methods here do.
 */
#pragma once

#include "QFFramework/Utilities/Graphics/Geometry.h"
#include "QFFramework/Utilities/Storage/Array.h"

#include <cstdint>

namespace QF {

// Points the renderer turns into a path; every change marks the polyline
// modified so that the renderer rebuilds its cached path.
template <class T> class PolylineT : public Array<PointT<T>>
{
    using Base = Array<PointT<T>>;

public:
    using Point = PointT<T>;

    QFRESULT RemoveAll() override
    {
        mModified = true;
        // Emptying the polyline also puts the line width back to its default, so a caller reusing
        // the object must set its width again.
        mLineWidth = 1.0f;
        return SetCount(0) != 0 ? QF_E_FAIL : QF_S_OK;
    }
    int32_t InsertAt(int32_t index, const Point& item) override
    {
        // Raised before the base call and whatever its result; a failed change costs at most a
        // needless rebuild.
        mModified = true;
        return Base::InsertAt(index, item);
    }
    int32_t RemoveAt(int32_t index, Point& out) override
    {
        mModified = true;
        return Base::RemoveAt(index, out);
    }
    int32_t SetCount(int32_t n) override
    {
        mModified = true;
        return Base::SetCount(n);
    }
    int32_t InsertCount(int32_t index, int32_t n) override
    {
        mModified = true;
        return Base::InsertCount(index, n);
    }
    int32_t RemoveRange(int32_t index, int32_t n) override
    {
        mModified = true;
        return Base::RemoveRange(index, n);
    }

    // Flags bit 0: drop a point that lies in the same pixel as the last one.
    void AddPoint(const Point& p, uint32_t flags)
    {
        if ((flags & 1) && this->GetCount() > 0) {
            const Point& last = *this->GetAt(this->GetCount() - 1);
            // The test square is one unit wide and centred on the new point: for p.x 3.5 it spans
            // 3.0 up to but excluding 4.0, so a last point at 3.9 matches if y does too. With an
            // integer T the 0.5 becomes 0 and just an identical point is dropped.
            const T x0 = p.x - T(0.5);
            const T y0 = p.y - T(0.5);
            if (x0 <= last.x && last.x < x0 + T(1) && y0 <= last.y && last.y < y0 + T(1))
                return;
        }
        mModified = true;
        this->Add(p);
    }
    void AddPoint(T x, T y, uint32_t flags) { AddPoint(Point(x, y), flags); }

    void SetPoint(int32_t index, T x, T y)
    {
        // The unsigned cast lets one comparison catch negative indices as well, since -1 becomes
        // 4294967295.
        if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(this->GetCount())) {
            AssertionFailure("Utilities/Graphics/CTTypes.h", 1374);
            return;
        }
        *this->GetAt(index) = Point(x, y);
        mModified = true;
    }

    void InsertPoints(const PolylineT& source, const Point& offset, int32_t index)
    {
        // A negative index means append.
        if (index < 0)
            index = this->GetCount();
        const int32_t n = source.GetCount();
        if (InsertCount(index, n) < 0)
            AssertionFailure("Utilities/Graphics/CTTypes.h", 1388);
        for (int32_t i = 0; i < n; ++i)
            *this->GetAt(index + i) = *source.GetAt(i) + offset;
        mModified = true;
    }

    void Offset(const Point& offset, int32_t firstIndex)
    {
        // The second bound lets a negative firstIndex move the whole polyline without reading
        // before its start.
        for (int32_t i = this->GetCount() - 1; i >= firstIndex && i >= 0; --i)
            *this->GetAt(i) = *this->GetAt(i) + offset;
        mModified = true;
    }

    void Close()
    {
        const int32_t n = this->GetCount();
        if (n == 0)
            return;
        // Grow first and fetch both elements afterwards, so no pointer is held across the resize.
        // SetCount also raises the modified flag. Nothing checks for an already closed outline; a
        // second call adds another copy.
        SetCount(n + 1);
        *this->GetAt(n) = *this->GetAt(0);
    }

    RectT<T> GetBounds() const
    {
        const int32_t n = this->GetCount();
        if (n == 0)
            return RectT<T>(0, 0, 0, 0);
        T minX = this->GetAt(0)->x, maxX = minX, minY = this->GetAt(0)->y, maxY = minY;
        for (int32_t i = 1; i < n; ++i) {
            const Point& p = *this->GetAt(i);
            minX = p.x < minX ? p.x : minX;
            maxX = p.x > maxX ? p.x : maxX;
            minY = p.y < minY ? p.y : minY;
            maxY = p.y > maxY ? p.y : maxY;
        }
        // Spans the points alone, without the line width. Points (1,2) and (4,6) give x 1, y 2,
        // width 3, height 4, and since the far edges are exclusive, Contains is false for (4,6).
        return RectT<T>(minX, minY, maxX - minX, maxY - minY);
    }

    // Seven points of a corner arc from start toward corner, ending near end,
    // by a 16.16 fixed-point rotation; points lie on pixel centres.
    int32_t AddCurve(const Point& s, const Point& e, const Point& c)
    {
        // Working relative to a whole-number origin keeps the 16.16 values small, as they hold
        // just under 32768 units either way. The origin is added back at the end.
        const Point o(static_cast<T>(static_cast<int64_t>(s.x < e.x ? s.x : e.x)),
                      static_cast<T>(static_cast<int64_t>(s.y < e.y ? s.y : e.y)));
        const int32_t first = this->GetCount();
        auto fixed = [](T a, T origin) {
            return static_cast<int32_t>(static_cast<double>(a - origin) * 65536.0);
        };
        int32_t d[2], base[2], k[2];
        const int32_t sv[2] = {fixed(s.x, o.x), fixed(s.y, o.y)};
        const int32_t ev[2] = {fixed(e.x, o.x), fixed(e.y, o.y)};
        const int32_t cv[2] = {fixed(c.x, o.x), fixed(c.y, o.y)};
        for (int i = 0; i < 2; ++i) {
            d[i] = cv[i] - ev[i];
            const int32_t g = cv[i] - sv[i];
            // The 32768 is half a pixel, so the first point, base + d, is the start plus 0.5. For
            // start (10,14), end (14,10) and corner (10,10) the origin is (10,10), the first point
            // is (0.5,4.5) and it finally becomes (10.5,14.5).
            base[i] = sv[i] - d[i] + 32768;
            // k is the rate of change of d, taken half a step early: the shifts approximate g *
            // cos(1/8) + d * sin(1/8). Starting there keeps the alternating updates below on a
            // near-circular path.
            k[i] = g - (g >> 7) - (g >> 15) - (g >> 22) + (d[i] >> 3);
        }
        for (int step = 0; step < 7; ++step) {
            // Flag 1 drops points falling together, so a small radius can yield fewer than seven.
            AddPoint(Point(static_cast<T>(static_cast<double>(base[0] + d[0]) / 65536.0),
                           static_cast<T>(static_cast<double>(base[1] + d[1]) / 65536.0)),
                     1);
            for (int i = 0; i < 2; ++i) {
                // Each pass turns by about a quarter radian. k must be updated before d, because d
                // uses the new k. Six turns separate the seven points, about 86 degrees, which is
                // why the arc stops just short of its end.
                k[i] -= d[i] >> 2;
                d[i] += k[i] >> 2;
            }
        }
        // Moves just the points added by this call; earlier ones already have their final
        // position.
        Offset(o, first);
        return 0;
    }

    void AddRoundedRect(const RectT<T>& r, T radius)
    {
        // AddCurve shifts points to pixel centres, so the far sides use the last column and row
        // inside the rectangle: x 0 and width 100 give 99, drawn at 99.5.
        const T right = r.x + r.width - 1;
        const T bottom = r.y + r.height - 1;
        // The corners run top left, top right, bottom right, bottom left. Each arc starts on the
        // side where the previous one ended, so the straight sides arise from joining neighbouring
        // arcs.
        AddCurve(Point(r.x, r.y + radius), Point(r.x + radius, r.y), Point(r.x, r.y));
        AddCurve(Point(right - radius, r.y), Point(right, r.y + radius), Point(right, r.y));
        AddCurve(Point(right, bottom - radius), Point(right - radius, bottom), Point(right, bottom));
        AddCurve(Point(r.x + radius, bottom), Point(r.x, bottom - radius), Point(r.x, bottom));
        Close();
    }

    void AppendMirrored(PolylineT& destination, int axis, T centre) const
    {
        // Walking backwards makes the mirrored half continue from where this one ends, so both
        // form one outline. With centre 10, an x of 7 becomes 13.
        for (int32_t i = this->GetCount() - 1; i >= 0; --i) {
            Point p = *this->GetAt(i);
            if (axis == 0)
                p.x = 2 * centre - p.x;
            else
                p.y = 2 * centre - p.y;
            // Flag 0 keeps duplicates, so a point lying on the centre line appears in both halves.
            destination.AddPoint(p, 0);
        }
    }

    const Point* GetPoints() const
    {
        // Callers treat the result as a plain array, so the elements must be adjacent in memory;
        // the first two addresses are compared as a sample.
        if (this->GetAt(1) != this->GetAt(0) + 1)
            AssertionFailure("Utilities/Graphics/CTTypes.h", 1428);
        return this->GetAt(0);
    }

    bool TakeModified()
    {
        // Reading clears the flag, so this suits a single consumer; others should use IsModified,
        // which leaves it alone.
        const bool modified = mModified;
        mModified = false;
        return modified;
    }
    bool IsModified() const { return mModified; }
    float GetLineWidth() const { return mLineWidth; }
    void SetLineWidth(float width)
    {
        if (width != mLineWidth) {
            mLineWidth = width;
            mModified = true;
        }
    }
    // Pointer-sized: the renderer's path cache keys on it.
    uintptr_t GetHandle() const { return reinterpret_cast<uintptr_t>(this); }
    const PolylineT& GetPolyline() const { return *this; }

private:
    float mLineWidth = 1.0f;
    // Starts true so that a new polyline gets its path built the first time.
    bool mModified = true;
};

} // namespace QF
