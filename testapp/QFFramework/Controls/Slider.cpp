#include "Controls/Slider.h"

#include "Utilities/Computation/MathUtils.h"

#include <algorithm>
#include <cmath>

namespace QF {

namespace {

double Distance(const PointT<double>& a, const PointT<double>& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

PointT<int> Rounded(const PointT<double>& p)
{
    return {MathUtils::Round(p.x), MathUtils::Round(p.y)};
}

} // namespace

double SliderPointToNormalized(const PointT<double>& point, const PointT<double>& start,
                               const PointT<double>& end)
{
    const double length = Distance(end, start);
    if (!(length > 0))
        return 0;
    return Distance(point, start) / length;
}

PointT<int> ConstrainSliderPoint(const PointT<int>& p, const PointT<double>& start, const PointT<double>& end,
                                 const PointT<double>& thumb)
{
    const PointT<int> s = Rounded(start);
    const PointT<int> e = Rounded(end);
    PointT<int> result;
    if (end.x == start.x) {
        result = {static_cast<int>(thumb.x), p.y}; // vertical, or no length at all
    } else if (end.y == start.y) {
        result = {p.x, static_cast<int>(thumb.y)};
    } else {
        // The perpendicular foot of p on the track line, in single precision.
        const float m = static_cast<float>(e.y - s.y) / static_cast<float>(e.x - s.x);
        const float b = static_cast<float>(s.y) - static_cast<float>(s.x) * m;
        const float x = (static_cast<float>(p.y) + static_cast<float>(p.x) / m - b) / (1.0f / m + m);
        result.x = MathUtils::Round(x);
        result.y = MathUtils::Round(static_cast<float>(result.x) * m + b);
    }
    result.x = std::max(std::min(s.x, e.x), std::min(std::max(s.x, e.x), result.x));
    result.y = std::max(std::min(s.y, e.y), std::min(std::max(s.y, e.y), result.y));
    return result;
}

double SliderStepTarget(bool thumbIsFarther, double value, double clicked, double pageStep)
{
    return thumbIsFarther ? std::max(value - pageStep, clicked) : std::min(value + pageStep, clicked);
}

} // namespace QF
