/*
 * Exercises a region kept as a linked list of rectangles and a polyline kept as a list of points.
 * The region tests read the list through Nodes and Area, so they check node order and overlap as
 * well as coverage. Node counters are shared by the whole process and are therefore compared with
 * values taken at the start of the test. Several checks name the source line of an expected
 * assertion and have to follow when that source moves.
 */
#include "tests/support/AssertionRecorder.h"
#include "QFFramework/Utilities/Graphics/Polyline.h"
#include "QFFramework/Utilities/Graphics/RgnLight.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace QF;

using Rect = std::vector<int>;

// Copies the nodes in list order as left, top, right, bottom. These are edges, not sizes, and
// comparing two results also compares the order of the nodes.
std::vector<Rect> Nodes(const RgnLight& region)
{
    std::vector<Rect> out;
    for (const RgnLight::RectNode* n = region.GetFirst(); n; n = n->next)
        out.push_back({n->left, n->top, n->right, n->bottom});
    return out;
}

// Adds up node areas, which equals the covered area only while no two nodes overlap. Two 10 by 10
// squares sharing a 5 by 5 corner must give 175; 200 would mean the shared part is held twice.
int Area(const RgnLight& region)
{
    int area = 0;
    for (const Rect& r : Nodes(region))
        area += (r[2] - r[0]) * (r[3] - r[1]);
    return area;
}

TEST(RgnLight, OperationsTable)
{
    struct Case
    {
        const char* what;
        std::vector<Rect> add;
        std::vector<Rect> optimised;
    } cases[] = {
        {"overlapping squares form three bands",
         {{0, 0, 10, 10}, {5, 5, 15, 15}},
         {{0, 0, 10, 5}, {0, 5, 15, 10}, {5, 10, 15, 15}}},
        {"side by side join", {{0, 0, 10, 10}, {10, 0, 20, 10}}, {{0, 0, 20, 10}}},
        {"stacked join", {{0, 0, 10, 10}, {0, 10, 10, 20}}, {{0, 0, 10, 20}}},
        {"empty rectangle ignored", {{0, 0, 4, 4}, {5, 5, 5, 9}}, {{0, 0, 4, 4}}},
        {"contained rectangle", {{0, 0, 10, 10}, {2, 2, 4, 4}}, {{0, 0, 10, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RgnLight region;
        int expectedArea = 0;
        for (const Rect& r : c.add)
            region.AddRect(r[0], r[1], r[2], r[3]);
        for (const Rect& r : c.optimised)
            expectedArea += (r[2] - r[0]) * (r[3] - r[1]);
        EXPECT_EQ(Area(region), expectedArea) << "no overlap before compacting";
        // How AddRect splits the area is left open, so node lists are compared only after Optimize
        // has joined neighbours and put the bands in order.
        region.Optimize();
        EXPECT_EQ(Nodes(region), c.optimised);
    }
}

TEST(RgnLight, SetOperationsAndQueries)
{
    RgnLight a;
    a.AddRect(0, 0, 10, 10);
    EXPECT_FALSE(a.Intersects(10, 0, 20, 10)) << "touching edge";
    EXPECT_TRUE(a.Intersects(9, 9, 20, 20));
    EXPECT_FALSE(a.IntersectsRect(RectT<double>(-20, -20, 10, 10), PointT<double>(0, 0)));
    // The point shifts the rectangle: -20 to -10 plus 25 becomes 5 to 15, which overlaps 0 to 10.
    EXPECT_TRUE(a.IntersectsRect(RectT<double>(-20, -20, 10, 10), PointT<double>(25, 25)));

    RgnLight b;
    b.AddRect(5, 5, 20, 20);
    a.Intersect(b);
    EXPECT_EQ(Nodes(a), (std::vector<Rect>{{5, 5, 10, 10}}));

    RgnLight c, d;
    c.AddRect(0, 0, 1, 1);
    c.AddRect(5, 5, 6, 6);
    d.AddRect(5, 5, 6, 6);
    d.AddRect(0, 0, 1, 1);
    // Equals compares node by node, so two regions covering the same pixels differ if their
    // rectangles were added in another order.
    EXPECT_FALSE(c.Equals(d)) << "order matters";
    int l, t, r, bt;
    EXPECT_TRUE(c.GetBounds(l, t, r, bt));
    EXPECT_EQ((Rect{l, t, r, bt}), (Rect{0, 0, 6, 6}));
    c.Offset(2, 3);
    Array<RectT<int>> rects;
    c.GetRectangles(rects);
    ASSERT_EQ(rects.GetCount(), 2);
    // The second node, 5,5 to 6,6, moves to 7,8 to 8,9. GetRectangles reports it as position and
    // size, hence 1, 1 at the end.
    EXPECT_EQ(rects[0], RectT<int>(7, 8, 1, 1));
    RgnLight empty;
    EXPECT_FALSE(empty.GetBounds(l, t, r, bt));

    qm25ta::AssertionRecorder assertions;
    // A node that belongs to no list and lives on the stack: RemoveNode has to assert and leave
    // both real nodes in place.
    RgnLight::RectNode stranger{0, 0, 1, 1, nullptr};
    c.RemoveNode(&stranger);
    EXPECT_TRUE(assertions.Has("RgnLight.cpp", 546));
    EXPECT_EQ(c.GetCount(), 2);
}

TEST(RgnLight, PoolFallsBackToTheHeapBeyond512Nodes)
{
    const uint32_t inUse = RgnLight::GetNodesInUse();
    const uint32_t heap = RgnLight::GetHeapAllocationCount();
    RgnLight many;
    // Unsigned arithmetic gives the blocks still free in the pool. The rectangles are one pixel
    // wide with a one pixel gap, so none touch and each needs a node of its own.
    for (int i = 0; static_cast<uint32_t>(i) < 512 - inUse; ++i)
        many.AddRect(2 * i, 0, 2 * i + 1, 1);
    EXPECT_EQ(RgnLight::GetHeapAllocationCount(), heap);
    many.AddRect(-3, 0, -2, 1); // the 513th node
    EXPECT_EQ(RgnLight::GetHeapAllocationCount(), heap + 1);
    many.Clear();
    EXPECT_EQ(RgnLight::GetNodesInUse(), inUse);
    RgnLight again;
    again.AddRect(0, 0, 1, 1);
    // The heap count is a running total that Clear does not lower, so an unchanged value shows
    // that this node came from the pool.
    EXPECT_EQ(RgnLight::GetHeapAllocationCount(), heap + 1) << "pool blocks went back to the ring";
}

TEST(Polyline, RoundedRectangleArcs)
{
    PolylineT<float> outline;
    outline.AddRoundedRect(RectT<float>(0, 0, 100, 50), 10);
    // Seven points for each of four corners make 28, and index 28 repeats the start to close the
    // outline. Coordinates lie on pixel centres, so the second arc starts at 100 - 0.5 - 10 =
    // 89.5.
    ASSERT_EQ(outline.GetCount(), 29);
    const float first[7][2] = {{0.5f, 10.5f},
                               {0.8125f, 8.019607543945312f},
                               {1.73046875f, 5.694244384765625f},
                               {3.196533203125f, 3.6692352294921875f},
                               {5.1190643310546875f, 2.0711517333984375f},
                               {7.377899169921875f, 0.9998779296875f},
                               {9.831863403320312f, 0.5223541259765625f}};
    for (int i = 0; i < 7; ++i) {
        // The comparison is exact, so even a reordering of the float arithmetic in the arc code
        // can fail here.
        EXPECT_EQ(outline[i].x, first[i][0]) << i;
        EXPECT_EQ(outline[i].y, first[i][1]) << i;
    }
    EXPECT_EQ(outline[7].x, 89.5f);
    EXPECT_EQ(outline[7].y, 0.5f);
    EXPECT_EQ(outline[28].x, 0.5f);
    EXPECT_EQ(outline[28].y, 10.5f);

    PolylineT<double> dot;
    dot.AddCurve({4, 4}, {4, 4}, {4, 4});
    EXPECT_LE(dot.GetCount(), 1);
}

TEST(Polyline, PointsBoundsAndModifiedFlag)
{
    PolylineT<float> line;
    // A new polyline counts as modified. TakeModified returns the flag and clears it, so each
    // check below covers only what happened since the previous one.
    EXPECT_TRUE(line.TakeModified());
    line.AddPoint(10.0f, 5.0f, 1);
    line.AddPoint(10.2f, 5.0f, 1);
    EXPECT_EQ(line.GetCount(), 1) << "same pixel dropped";
    EXPECT_TRUE(line.TakeModified());
    line.AddPoint(10.2f, 5.0f, 1);
    EXPECT_FALSE(line.TakeModified()) << "a dropped point leaves the flag";
    // 10.6 is kept against the stored 10.0 although both truncate to 10. With 0 as the last
    // argument even an exact repeat is stored, which makes three points.
    line.AddPoint(10.6f, 5.0f, 1);
    line.AddPoint(10.6f, 5.0f, 0);
    EXPECT_EQ(line.GetCount(), 3);

    PolylineT<float> one;
    one.AddPoint(3, 4, 0);
    EXPECT_EQ(one.GetBounds(), RectT<float>(3, 4, 0, 0));
    one.Close();
    EXPECT_EQ(one.GetCount(), 2);
    PolylineT<float> none;
    none.Close();
    EXPECT_EQ(none.GetCount(), 0);

    PolylineT<float> source, mirrored;
    source.AddPoint(0, 0, 0);
    source.AddPoint(10, 0, 0);
    // Each x becomes 2 * 20 - x and the points are appended last first: 10 gives 30, then 0 gives
    // 40.
    source.AppendMirrored(mirrored, 0, 20);
    ASSERT_EQ(mirrored.GetCount(), 2);
    EXPECT_EQ(mirrored[0], PointT<float>(30, 0));
    EXPECT_EQ(mirrored[1], PointT<float>(40, 0));

    // Clears the flag left by AddPoint and Close, so that the next check sees only SetLineWidth,
    // which must not raise it for an unchanged width.
    one.TakeModified();
    one.SetLineWidth(1.0f);
    EXPECT_FALSE(one.TakeModified());
    one.SetLineWidth(2.5f);
    EXPECT_EQ(one.RemoveAll(), QF_S_OK);
    EXPECT_EQ(one.GetLineWidth(), 1.0f);
    EXPECT_TRUE(one.TakeModified());

    qm25ta::AssertionRecorder assertions;
    // RemoveAll has emptied the line, so index 0 is already out of range. SetPoint asserts and
    // returns, whereas InsertPoints asserts and then throws.
    one.SetPoint(0, 1, 1);
    EXPECT_TRUE(assertions.Has("CTTypes.h", 1374));
    EXPECT_THROW(one.InsertPoints(source, {0, 0}, 5), std::out_of_range);
    EXPECT_TRUE(assertions.Has("CTTypes.h", 1388));
    EXPECT_THROW(none.GetPoints(), std::out_of_range);
    EXPECT_NE(source.GetHandle(), mirrored.GetHandle());
}

} // namespace
