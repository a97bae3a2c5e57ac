// The editor's selection against brute force: ray pick, plane volumes with
// replace, add and remove, and single-client changes.
#include "editor/Selection.h"
#include "tests/unit/EditorBoxClient.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace {

// The fixture fills the grid with 60 boxes from a fixed seed, so the tests in a build share one
// repeatable scene. The grid gets raw pointers while `boxes` owns the clients.
struct SelectionFixture : ::testing::Test
{
    SSpatialGrid grid;
    std::vector<std::unique_ptr<EditorBoxClient>> boxes;
    GArray<IRenderable*> selection;

    SelectionFixture()
    {
        float dims[3] = {20, 20, 20};
        grid.Init({{-20, -20, -20}, {20, 20, 20}}, dims);
        std::mt19937 rng(7);
        // Positions within 15 and sizes up to 2 keep each box within 17 of the origin, inside the
        // grid's bounds of 20.
        std::uniform_real_distribution<float> at(-15, 15), size(0.2f, 2.0f);
        for (int i = 0; i < 60; i++)
        {
            boxes.emplace_back(new EditorBoxClient({at(rng), at(rng), at(rng)}, {size(rng), size(rng), size(rng)}));
            grid.AddClient(boxes.back().get());
        }
    }
    ~SelectionFixture() override
    {
        // Clients leave the grid here because members are destroyed in reverse order: `boxes`
        // would free them while `grid` still exists.
        for (auto& b : boxes)
            grid.RemoveClient(b.get());
    }
    // The set drops order and duplicates, so callers that care about duplicates must also compare
    // its size with the selection's.
    std::set<IRenderable*> Set() const
    {
        std::set<IRenderable*> s;
        for (u32 i = 0; i < selection.Size(); i++)
            s.insert(selection[i]);
        return s;
    }
};

// Inside the volume: the box's corner nearest each plane's inside is not outside it.
bool BruteInside(const AABB& b, const Plane planes[6])
{
    for (int i = 0; i < 6; i++)
    {
        const Vec3& n = planes[i].n;
        // Takes the corner with the smallest dot product along the normal. With n = (1, 0, 0), d =
        // 8 and a box from x = 7 to 9, it picks 7, and 7 - 8 = -1 keeps the box although it
        // straddles the plane.
        Vec3 near{n.x > 0 ? b.min.x : b.max.x, n.y > 0 ? b.min.y : b.max.y, n.z > 0 ? b.min.z : b.max.z};
        if (Vec3_Dot(n, near) - planes[i].d > 0.0f)
            return false;
    }
    return true;
}

TEST_F(SelectionFixture, VolumeReplacesAddsAndRemovesLikeBruteForce)
{
    // A slanted box of planes over part of the scene.
    Vec3 u = Vec3_Normalized({1, 0.3f, 0}), v = Vec3_Normalized({-0.3f, 1, 0.2f}), w = Vec3_Cross(u, v);
    w = Vec3_Normalized(w);
    // Opposite normals pair up into slabs: u·p runs from -2 to 8, v·p from -6 to 6 and w·p from -9
    // to 9.
    const Plane planes[6] = {{u, 8}, {-u, 2}, {v, 6}, {-v, 6}, {w, 9}, {-w, 9}};
    std::set<IRenderable*> inside;
    for (auto& b : boxes)
        if (BruteInside(b->Box, planes))
            inside.insert(b.get());
    // At least four boxes must lie inside and four outside, or the modes could agree by accident.
    ASSERT_GT(inside.size(), 3u);
    ASSERT_LT(inside.size(), boxes.size() - 3);

    // Start from the first ten boxes, some inside and some not.
    struct SCase
    {
        int mode;
        std::set<IRenderable*> expect;
    };
    std::set<IRenderable*> start;
    for (int i = 0; i < 10; i++)
        start.insert(boxes[i].get());
    std::set<IRenderable*> added = start, removed;
    added.insert(inside.begin(), inside.end());
    // Both sets use the same pointer order, which set_difference requires of its inputs.
    std::set_difference(start.begin(), start.end(), inside.begin(), inside.end(), std::inserter(removed, removed.end()));
    const SCase cases[] = {{0, inside}, {1, added}, {-1, removed}};
    for (const SCase& c : cases)
    {
        selection.Resize(0);
        for (IRenderable* s : start)
            selection.Insert(selection.Size(), s);
        Editor_SelectInVolume(selection, grid, planes, c.mode);
        EXPECT_EQ(Set(), c.expect) << "mode " << c.mode;
        // A client entered twice would vanish in Set(), so only the size comparison reveals it.
        EXPECT_EQ(Set().size(), selection.Size()) << "duplicates, mode " << c.mode;
    }
}

TEST_F(SelectionFixture, RayPickSelectsTheNearestHit)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> at(-14, 14);
    int hits = 0;
    for (int r = 0; r < 40; r++)
    {
        // Rays start at z = -19.5, inside the grid but in front of every box, and lean at most
        // 0.28 sideways per unit of z.
        Ray ray{{at(rng), at(rng), -19.5f}, Vec3_Normalized({at(rng) * 0.02f, at(rng) * 0.02f, 1})};
        IRenderable* nearest = nullptr;
        float best = 1e30f;
        for (auto& b : boxes)
        {
            float t;
            if (b->RayCast(ray, &t) && t < best)
            {
                best = t;
                nearest = b.get();
            }
        }
        SPickState pick;
        // The stamp advances before each walk, giving every ray its own query number.
        g_QueryStamp++;
        grid.RayWalk(ray, pick);
        selection.Resize(0);
        // An old entry is planted so that a hit must replace it and a miss must clear it.
        selection.Insert(0, boxes[0].get());
        Editor_SelectPicked(selection, pick, 0);
        if (!nearest)
        {
            EXPECT_EQ(selection.Size(), 0u) << "ray " << r;
            continue;
        }
        hits++;
        ASSERT_EQ(selection.Size(), 1u) << "ray " << r;
        EXPECT_EQ(selection[0], nearest) << "ray " << r;
    }
    // Requires at least six hits among the 40 rays, so misses alone cannot pass the test.
    EXPECT_GT(hits, 5);
}

TEST_F(SelectionFixture, ModifyKeepsOneEntryPerClient)
{
    IRenderable* a = boxes[0].get();
    IRenderable* b = boxes[1].get();
    IRenderable* c = boxes[2].get();
    struct SCase
    {
        std::vector<IRenderable*> start;
        IRenderable* client;
        int mode;
        std::vector<IRenderable*> expect;
    } cases[] = {
        {{a, b}, c, 0, {c}},      {{a, b}, c, 1, {a, b, c}}, {{a, b}, a, 1, {a, b}},
        {{a, b, c}, b, -1, {a, c}}, {{a, c}, b, -1, {a, c}}, {{}, a, -1, {}},
    };
    for (const SCase& k : cases)
    {
        selection.Resize(0);
        for (IRenderable* s : k.start)
            selection.Insert(selection.Size(), s);
        Editor_ModifySelection(selection, k.client, k.mode);
        // Copied to a vector rather than a set, so order counts too: removing b from a, b, c must
        // leave a before c.
        std::vector<IRenderable*> got(selection.data, selection.data + selection.Size());
        EXPECT_EQ(got, k.expect) << "mode " << k.mode;
    }
}

}  // namespace
