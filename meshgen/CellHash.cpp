/*
 * Files points under a 64-bit key made from their grid cells and owner, in bucket chains linked by
 * index. Add stores a point under its own cell only, while a query looks in up to two cells per
 * coordinate, so the edge handling lies wholly on the query side. Both go through CellOf and Key,
 * which must give them the same numbers.
 */
#include "meshgen/CellHash.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

static const float kExactBeyond = 1e10f;  // floats this large lie further apart than any tolerance

SCellHash::SCellHash(u32 dims, const float* tolerance, u32 expected) : dims(dims)
{
    G_ASSERT(dims > 0 && dims <= kMaxDims);
    for (u32 d = 0; d < dims; d++)
    {
        cell[d] = 8.0f * tolerance[d];
        perCell[d] = 1.0 / (double)cell[d];
        // The margin is under a sixth of the cell, so a query is near one edge at most. A
        // tolerance of 0.0001 gives cells of 0.0008 and a margin of 0.000125.
        margin[d] = 1.25f * tolerance[d];
    }
    // A power of two lets a mask pick the bucket: 100 expected points give 128, then 256 heads.
    // The cap keeps the doubling within 32 bits.
    u32 size = 16;
    while (size < expected && size < 0x40000000u)
        size *= 2;
    heads.Resize(2 * size);
    for (u32 i = 0; i < heads.Size(); i++)
        heads[i] = kNone;
    entries.Reserve(expected);
}

// The cell of x in a grid of cells 1 / perCell wide, and where x lies in it (0 to 1);
// an exact cell (the value's own bits, apart from the grid's range) past kExactBeyond.
static bool CellOf(float x, double perCell, s64* k, double* within, bool* exact)
{
    if (!std::isfinite(x))
        return false;
    *exact = fabsf(x) >= kExactBeyond;
    if (*exact)
    {
        u32 bits;
        memcpy(&bits, &x, sizeof(bits));
        *k = ((s64)1 << 60) + bits;
        return true;
    }
    double q = (double)x * perCell, below = floor(q);
    *k = (s64)below;
    *within = q - below;
    return true;
}

bool SCellHash::Cells(u32 d, float x, s64* out, u32* count) const
{
    s64 k;
    double within = 0.0;
    bool exact;
    if (!CellOf(x, perCell[d], &k, &within, &exact))
        return false;
    if (exact)
    {
        out[0] = k;
        *count = 1;
        return true;
    }
    out[0] = k;
    *count = 1;
    // For a cell of 0.0008, within = 0.1 lies 0.00008 from the lower edge, inside the margin, so k
    // - 1 is added.
    if (within * cell[d] < margin[d])
        out[(*count)++] = k - 1;
    else if ((1.0 - within) * cell[d] < margin[d])
        out[(*count)++] = k + 1;
    return true;
}

u64 SCellHash::Key(const s64* cells, u32 dims, u32 owner)
{
    u64 h = 0x9E3779B97F4A7C15ull ^ owner;
    for (u32 d = 0; d < dims; d++)
    {
        h ^= (u64)cells[d] + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 33;
    }
    return h;
}

bool SCellHash::Add(const float* point, u32 item, u32 owner)
{
    s64 cells[kMaxDims];
    for (u32 d = 0; d < dims; d++)
    {
        double within;
        bool exact;
        if (!CellOf(point[d], perCell[d], &cells[d], &within, &exact))
            return false;
    }
    u64 key = Key(cells, dims, owner);
    u32 bucket = (u32)key & (heads.Size() - 1);
    // The new entry becomes the bucket's head and links to the old one.
    entries.Insert(entries.Size(), {key, item, heads[bucket]});
    heads[bucket] = entries.Size() - 1;
    return true;
}

static int CompareItems(const void* pa, const void* pb)
{
    u32 a = *(const u32*)pa, b = *(const u32*)pb;
    // Compared rather than subtracted, since an unsigned difference would wrap.
    return a < b ? -1 : (a > b ? 1 : 0);
}

void SCellHash::Near(const float* point, GArray<u32>& out, u32 owner) const
{
    out.Resize(0);
    Probe(point, owner, [&](u32 item) {
        out.Insert(out.Size(), item);
        return true;
    });
    if (out.Size() < 2)
        return;
    // Sorting puts repeats side by side: 7, 2, 7 becomes 2, 7, 7 and then 2, 7.
    qsort(out.data, out.Size(), sizeof(u32), CompareItems);
    u32 kept = 1;
    for (u32 i = 1; i < out.Size(); i++)
        if (out[i] != out[kept - 1])
            out[kept++] = out[i];
    out.Resize(kept);
}
