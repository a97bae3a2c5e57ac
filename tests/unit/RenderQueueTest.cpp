// Render queue: the 64-bit sort key of an operation, the comb sort's gaps and order.
#include "world/RenderQueue.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <random>
#include <vector>

namespace {

// Operations are built with chosen fields, and the 64-bit key made from them is compared with one
// assembled by hand from shifts. From the top, the key holds the translucent bit, the length of
// the pixel shader's name, a buffer bit with the buffer number or position offset, the texture,
// and last an opaque bit with the depth. The sort tests skip key building: they store ready keys
// in a queue, run the comb sort over its entries and read the keys back through the entries'
// pointers.
const u64 kTranslucent = (u64)1 << 63;
const u64 kHasBuffer = (u64)1 << 47;
const u64 kOpaque = (u64)1 << 15;

SRenderOp MakeOp(u8 flags, const char* ps, u32 vb, s32 posOffset, u32 tex0, u16 depth)
{
    SRenderOp op;
    op.Flags = flags;
    op.PS = ps;
    op.VS = "Mesh";
    op.VertexBuffer = vb;
    op.PosOffset = posOffset;
    op.Texture0 = tex0;
    op.DepthKey = depth;
    return op;
}

u64 Key(const SRenderOp& op)
{
    return SRenderOp::GetSortKey(&op);
}

struct SKeyRow
{
    const char* name;
    SRenderOp op;
    u64 key;
};

TEST(RenderQueueKey, FieldsLandInTheirBits)
{
    // Numbers too wide for their field lose their upper bits: buffer 0x18001 keeps its low 15 bits
    // and becomes 1, texture 0x12345 keeps 16 and becomes 0x2345. Translucent depth is stored as
    // 32767 minus the depth, so 100 becomes 32667 and farther operations get smaller keys.
    const SKeyRow rows[] = {
        {"opaque", MakeOp(0, "Mesh", 7, 0, 3, 100),
         ((u64)4 << 48) | kHasBuffer | ((u64)7 << 32) | ((u64)3 << 16) | kOpaque | 100},
        {"translucent depth reversed", MakeOp(RENDER_TRANSLUCENT, "Mesh", 7, 0, 3, 100),
         kTranslucent | ((u64)4 << 48) | kHasBuffer | ((u64)7 << 32) | ((u64)3 << 16) | (32767 - 100)},
        {"no buffer: the position offset, bit 47 clear", MakeOp(0, "TreeBar", 0, 156, 0, 0),
         ((u64)7 << 48) | ((u64)156 << 32) | kOpaque},
        {"buffer and texture masked", MakeOp(0, "TreeNeedl", 0x18001, 52, 0x12345, 32767),
         ((u64)9 << 48) | kHasBuffer | ((u64)1 << 32) | ((u64)0x2345 << 16) | kOpaque | 32767},
        {"additive flags do not count", MakeOp(RENDER_TRANSLUCENT | RENDER_ADDITIVE, "", 2, 0, 0, 32767),
         kTranslucent | kHasBuffer | ((u64)2 << 32)},
    };
    for (const SKeyRow& row : rows)
        EXPECT_EQ(SRenderOp::GetSortKey(&row.op), row.key) << row.name;
}

TEST(RenderQueueKey, OrdersOpaqueFrontToBackThenTranslucentBackToFront)
{
    u64 near = Key(MakeOp(0, "Mesh", 5, 0, 9, 100));
    u64 far = Key(MakeOp(0, "Mesh", 5, 0, 9, 200));
    u64 blendNear = Key(MakeOp(RENDER_TRANSLUCENT, "Mesh", 5, 0, 9, 100));
    u64 blendFar = Key(MakeOp(RENDER_TRANSLUCENT, "Mesh", 5, 0, 9, 200));
    // The fields below the top bit are at or near their largest here and at their smallest in
    // firstBlend, so bit 63 alone has to decide the order.
    u64 lastOpaque = Key(MakeOp(0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 0x7FFF, 0, 0xFFFF, 32767));
    u64 firstBlend = Key(MakeOp(RENDER_TRANSLUCENT, "", 0, 0, 0, 32767));
    EXPECT_LT(near, far);
    EXPECT_GT(blendNear, blendFar);
    EXPECT_LT(lastOpaque, firstBlend);
    EXPECT_LT(far, blendFar);
}

TEST(RenderQueueKey, PixelShaderNameLengthGroupsBeforeEverythingElse)
{
    u64 seven = Key(MakeOp(0, "ZZZZZZZ", 0x7FFF, 0, 0xFFFF, 32767));
    u64 nine = Key(MakeOp(0, "AAAAAAAAA", 1, 0, 0, 0));
    EXPECT_LT(seven, nine);
    // Equal lengths: the names themselves do not matter.
    EXPECT_EQ(Key(MakeOp(0, "Mesh", 3, 0, 4, 10)),
              Key(MakeOp(0, "Tree", 3, 0, 4, 10)));
}

TEST(RenderQueueSort, GapsShrinkByTheFactorTruncated)
{
    std::vector<int> gaps;
    // Each step divides by about 1.2473 and drops the fraction: 10 gives 8.02, so 8, and 2 gives
    // 1.6, so 1. The sequence has to reach 1, the gap at which neighbours are compared.
    for (int gap = 10; gap > 1;)
    {
        gap = CombSort_NextGap(gap);
        gaps.push_back(gap);
    }
    EXPECT_EQ(gaps, (std::vector<int>{8, 6, 4, 3, 2, 1}));
    EXPECT_EQ(CombSort_NextGap(1000), 801);  // 801.71
    EXPECT_EQ(CombSort_NextGap(5), 4);       // 4.0086
}

// A queue whose operations carry the given keys, entries in the same order.
struct SKeyQueue
{
    SRenderQueue queue;

    explicit SKeyQueue(const std::vector<u64>& keys)
    {
        for (u64 k : keys)
        {
            SRenderOp op;
            op.SortKey = k;
            queue.Ops.Insert(queue.Ops.Size(), op);
        }
        // Entries point into Ops, so they are made only after the last operation is in; an
        // insertion that moved the storage would leave earlier pointers dangling.
        for (u32 i = 0; i < queue.Ops.Size(); i++)
            queue.Entries.Insert(i, SRenderQueueEntry{&queue.Ops[i], i, 0, nullptr});
    }
    void Sort()
    {
        CombSort(GArrayIterator<SRenderQueueEntry>(&queue.Entries, 0),
                 GArrayIterator<SRenderQueueEntry>(&queue.Entries, queue.Entries.Size()));
    }
    std::vector<u64> Keys() const
    {
        std::vector<u64> out;
        for (u32 i = 0; i < queue.Entries.Size(); i++)
            out.push_back(queue.Entries[i].Op->SortKey);
        return out;
    }
};

TEST(RenderQueueSort, LeavesKeysAscendingAndEntriesWhole)
{
    std::mt19937_64 random(7);
    for (u32 n : {2u, 3u, 10u, 11u, 64u, 257u, 1000u})
    {
        std::vector<u64> keys(n);
        for (u64& k : keys)
            k = random() >> (random() % 64);  // spread over every bit, with repeats among the small ones
        // Guarantees one duplicate key in each run, even for n = 2, where both keys become equal.
        keys[n / 2] = keys[0];
        SKeyQueue q(keys);
        q.Sort();
        std::vector<u64> expected = keys;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(q.Keys(), expected) << n;
        // Op and OpIndex must travel together: the operations stay in place, so an entry's index
        // still has to lead to the operation it points at.
        for (u32 i = 0; i < n; i++)
            EXPECT_EQ(q.queue.Entries[i].Op, &q.queue.Ops[q.queue.Entries[i].OpIndex]) << n;
    }
}

TEST(RenderQueueSort, TwoEntriesSwapOnceAndKeepTheTopBit)
{
    SKeyQueue q({5, 3});
    q.Sort();
    EXPECT_EQ(q.Keys(), (std::vector<u64>{3, 5}));
    EXPECT_EQ(q.queue.Entries[0].OpIndex, 1u);
    // As a signed number this key would be negative and sort before 2.
    SKeyQueue high({kTranslucent | 1, 2});  // compared unsigned
    high.Sort();
    EXPECT_EQ(high.Keys(), (std::vector<u64>{2, kTranslucent | 1}));
}

}  // namespace
