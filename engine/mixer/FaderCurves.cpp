#include "engine/mixer/FaderCurves.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace djfx {

namespace {

using Anchors = std::vector<std::pair<float, float>>;

// Piecewise linear through the anchors (x ascending), flat outside them.
float through(const Anchors& anchors, float x)
{
    if (x <= anchors.front().first)
        return anchors.front().second;
    for (size_t i = 1; i < anchors.size(); ++i) {
        if (x <= anchors[i].first) {
            const auto& [x0, y0] = anchors[i - 1];
            const auto& [x1, y1] = anchors[i];
            return y0 + (y1 - y0) * (x - x0) / (x1 - x0);
        }
    }
    return anchors.back().second;
}

} // namespace

struct CurveBuilder
{
    static void crossfader(FaderCurveTable& table)
    {
        // The smoothest curve and the middle one as measured; the others lie between them (or
        // between the middle one and the cut), compressed so that each opens fully at its own
        // position.
        static const Anchors smooth = {{2, 0},         {8, 0.00205f},   {16, 0.0109018f}, {32, 0.104412f},
                                       {48, 0.36f},    {64, 0.506262f}, {80, 0.6355f},    {96, 0.797191f},
                                       {112, 0.8945f}, {127, 1.0f}};
        static const Anchors middle = {{2, 0}, {16, 0.116815f}, {32, 0.544816f}, {48, 0.8573f}, {60, 1.0f}};
        static const int fullFrom[FaderCurveTable::Curves] = {127, 117, 115, 113, 109, 102, 93, 73, 60,
                                                              58,  58,  56,  54,  51,  46,  37, 3};
        auto shape = [](const Anchors& anchors, float u) {
            return through(anchors,
                           anchors.front().first + u * (anchors.back().first - anchors.front().first));
        };
        for (int c = 0; c < FaderCurveTable::Curves; ++c) {
            for (int p = 0; p < FaderCurveTable::Positions; ++p) {
                float g;
                if (p <= 2)
                    g = 0.0f;
                else if (p >= fullFrom[c])
                    g = 1.0f;
                else if (c == 0)
                    g = through(smooth, float(p));
                else if (c == 8)
                    g = through(middle, float(p));
                else {
                    const float u = float(p - 2) / float(fullFrom[c] - 2);
                    if (c < 8) {
                        const float t = float(c) / 8.0f;
                        g = (1.0f - t) * shape(smooth, u) + t * shape(middle, u);
                    } else {
                        g = std::pow(shape(middle, u), 1.0f - float(c - 8) / 8.0f);
                    }
                    g = std::min(g, 1.0f);
                }
                if (c > 0)
                    g = std::max(g, table.gain(c - 1, p));
                table.m_gains[size_t(c) * FaderCurveTable::Positions + size_t(p)] = g;
            }
        }
    }

    static void channelFader(FaderCurveTable& table)
    {
        // Measured rows in dB at positions 1, 16, 32, 64, 96, 120 and 126; rows between them are
        // interpolated in dB at every position.
        static const float at[] = {1, 16, 32, 64, 96, 120, 126, 127};
        struct Row
        {
            int row;
            float db[7];
        };
        static const Row rows[] = {
            {1, {-116.8f, -114.9f, -112.8f, -108.6f, -102.2f, -82.6f, -26.0f}},
            {5, {-113.8f, -90.3f, -77.2f, -51.2f, -25.2f, -5.7f, -0.8f}},
            {8, {-110.14f, -73.142f, -51.676f, -27.118f, -11.018f, -2.82f, -0.38f}},
            {10, {-107.7f, -56.9f, -33.2f, -14.4f, -4.7f, -0.9f, -0.1f}},
            {13, {-102.0f, -38.2f, -16.8f, -6.1f, -1.9f, -0.3f, -0.04f}},
            {14, {-82.2f, -21.8f, -8.9f, -3.0f, -0.9f, -0.1f, -0.02f}},
        };
        static const Anchors top = {{1, -72.9f}, {16, -5.7f}, {32, -1.1f}, {50, 0.0f}};

        std::array<std::array<float, FaderCurveTable::Positions>, FaderCurveTable::Curves> db{};
        std::array<bool, FaderCurveTable::Curves> known{};
        for (const Row& r : rows) {
            Anchors anchors;
            for (int i = 0; i < 7; ++i)
                anchors.emplace_back(at[i], r.db[i]);
            anchors.emplace_back(at[7], 0.0f);
            for (int p = 1; p < FaderCurveTable::Positions; ++p)
                db[size_t(r.row)][size_t(p)] = through(anchors, float(p));
            known[size_t(r.row)] = true;
        }
        for (int p = 1; p < FaderCurveTable::Positions; ++p)
            db[15][size_t(p)] = through(top, float(p));
        known[15] = true;
        for (int c = 2; c < 15; ++c) {
            if (known[size_t(c)])
                continue;
            int lo = c - 1, hi = c + 1;
            while (!known[size_t(lo)])
                --lo;
            while (!known[size_t(hi)])
                ++hi;
            const float t = float(c - lo) / float(hi - lo);
            for (int p = 1; p < FaderCurveTable::Positions; ++p)
                db[size_t(c)][size_t(p)] =
                    db[size_t(lo)][size_t(p)] + t * (db[size_t(hi)][size_t(p)] - db[size_t(lo)][size_t(p)]);
        }
        for (int c = 0; c < FaderCurveTable::Curves; ++c) {
            for (int p = 0; p < FaderCurveTable::Positions; ++p) {
                float g;
                if (c == 0)
                    g = p >= 125 ? 1.0f : 0.0f;
                else if (c == 16)
                    g = p >= 3 ? 1.0f : 0.0f;
                else if (p == 0)
                    g = 0.0f;
                else if (p == 127)
                    g = 1.0f;
                else
                    g = std::min(1.0f, float(std::pow(10.0, double(db[size_t(c)][size_t(p)]) / 20.0)));
                table.m_gains[size_t(c) * FaderCurveTable::Positions + size_t(p)] = g;
            }
        }
    }
};

int FaderCurveTable::curveForByte(int curveByte)
{
    return int(std::lround(double(std::clamp(curveByte, 0, 127)) * 16.0 / 127.0));
}

int FaderCurveMap::curveForByte(int curveByte)
{
    int row = 0;
    for (size_t i = 0; i + 1 < Thresholds.size(); ++i)
        if (Thresholds[i] <= curveByte)
            ++row;
    return row;
}

const FaderCurveTable& crossfaderCurves()
{
    static const FaderCurveTable table = [] {
        FaderCurveTable t;
        CurveBuilder::crossfader(t);
        return t;
    }();
    return table;
}

const FaderCurveMap& channelFaderCurves()
{
    static const FaderCurveMap table = [] {
        FaderCurveMap t;
        CurveBuilder::channelFader(t);
        return t;
    }();
    return table;
}

const std::array<float, 128>& trimTable()
{
    static const std::array<float, 128> table = {
        0.0f,         0.000141254f, 0.000199526f, 0.000251189f, 0.000316228f, 0.000446684f, 0.000630957f,
        0.000794328f, 0.001f,       0.00141254f,  0.00199526f,  0.00251189f,  0.00316228f,  0.00398107f,
        0.00501187f,  0.00707946f,  0.01f,        0.0125893f,   0.0158489f,   0.0223872f,   0.0316228f,
        0.0354813f,   0.0398107f,   0.0501187f,   0.0630957f,   0.0707946f,   0.0794328f,   0.0944061f,
        0.112202f,    0.11885f,     0.125893f,    0.141254f,    0.158489f,    0.177828f,    0.199526f,
        0.223872f,    0.251189f,    0.266073f,    0.281838f,    0.298538f,    0.316228f,    0.334965f,
        0.354813f,    0.375837f,    0.398107f,    0.421697f,    0.446684f,    0.473151f,    0.501187f,
        0.530884f,    0.562341f,    0.595662f,    0.630957f,    0.649382f,    0.668344f,    0.68786f,
        0.707946f,    0.749894f,    0.794328f,    0.817523f,    0.841395f,    0.891251f,    0.944061f,
        0.980995f,    1.00722f,     1.02182f,     1.03663f,     1.05166f,     1.0669f,      1.08237f,
        1.09806f,     1.11397f,     1.13012f,     1.1465f,      1.16312f,     1.17998f,     1.20573f,
        1.24094f,     1.27717f,     1.31447f,     1.34315f,     1.36262f,     1.39236f,     1.43301f,
        1.47486f,     1.51792f,     1.55105f,     1.57353f,     1.60787f,     1.65482f,     1.70314f,
        1.75287f,     1.80406f,     1.85674f,     1.91095f,     1.96675f,     2.02418f,     2.08329f,
        2.14412f,     2.20673f,     2.27117f,     2.33749f,     2.40575f,     2.476f,       2.5667f,
        2.67994f,     2.7582f,      2.79818f,     3.02866f,     3.11709f,     3.25462f,     3.44747f,
        3.65174f,     3.86812f,     4.09732f,     4.3401f,      4.59727f,     4.86968f,     5.15822f,
        5.46387f,     5.78762f,     6.13056f,     6.49382f,     6.8786f,      7.28618f,     7.71792f,
        8.41395f,     9.44061f};
    return table;
}

} // namespace djfx
