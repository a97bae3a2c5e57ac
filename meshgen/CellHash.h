/*
 * SCellHash: points of up to five float coordinates filed under the cells of a
 * grid, for finding the points within a tolerance of a query in near-constant
 * time. Cells are eight tolerances wide, so a point within the tolerance of
 * the query lies in the query's own cell or, for a query near the cell's edge,
 * in the neighbour across that edge; a coordinate beyond 1e10, where
 * floats lie further apart than any tolerance, has a cell of its own value.
 * Non-finite coordinates are near nothing and are never filed.
 *
 * The hash only proposes: callers test every proposed point themselves, in
 * any order they need. A point may be proposed twice (two probed cells may
 * share a 64-bit key); Near sorts and deduplicates what it collects.
 * Private to the mesh generator.
 */
#pragma once
#include "core/GArray.h"
#include "core/Types.h"

struct SCellHash
{
    // One filed point.
    struct SEntry
    {
        u64 key;   // its cell's key, with the owner mixed in
        u32 item;  // what the caller filed
        u32 next;  // next entry of the bucket, or kNone
    };
    static const u32 kNone = 0xFFFFFFFFu;
    static const u32 kMaxDims = 5;

    u32 dims;             // coordinates per point
    float cell[kMaxDims];     // cell width per coordinate
    double perCell[kMaxDims]; // its inverse
    float margin[kMaxDims]; // a query this near a cell's edge looks across it too
    GArray<u32> heads;    // bucket heads, a power of two of them
    GArray<SEntry> entries;

    // A hash for about expected points of dims coordinates within tolerance[d] of each other.
    SCellHash(u32 dims, const float* tolerance, u32 expected);

    // Files item at the point under owner (points of different owners never meet);
    // false, filing nothing, when a coordinate is not finite.
    bool Add(const float* point, u32 item, u32 owner = 0);
    // Calls visit(item) for every item filed under owner in a cell that a point
    // within the tolerance of point may lie in; false when visit returns false.
    template <class F>
    bool Probe(const float* point, u32 owner, F visit) const;
    // The items of the cells around point, ascending, each once.
    void Near(const float* point, GArray<u32>& out, u32 owner = 0) const;

private:
    // The one or two cells of coordinate d that a point near x may lie in (x's own first);
    // false when x is not finite.
    bool Cells(u32 d, float x, s64* out, u32* count) const;
    static u64 Key(const s64* cells, u32 dims, u32 owner);
};

template <class F>
bool SCellHash::Probe(const float* point, u32 owner, F visit) const
{
    s64 options[kMaxDims][2];
    u32 counts[kMaxDims];
    for (u32 d = 0; d < dims; d++)
        if (!Cells(d, point[d], options[d], &counts[d]))
            return true;
    u32 combos = 1;
    for (u32 d = 0; d < dims; d++)
        combos *= counts[d];
    u32 mask = heads.Size() - 1;
    for (u32 c = 0; c < combos; c++)
    {
        s64 cells[kMaxDims];
        u32 rest = c;
        for (u32 d = 0; d < dims; d++)
        {
            cells[d] = options[d][rest % counts[d]];
            rest /= counts[d];
        }
        u64 key = Key(cells, dims, owner);
        for (u32 e = heads[(u32)key & mask]; e != kNone; e = entries[e].next)
            if (entries[e].key == key && !visit(entries[e].item))
                return false;
    }
    return true;
}
