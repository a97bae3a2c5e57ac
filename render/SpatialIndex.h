/*
 * The spatial index's internals: the grid's cell lists and their entries.
 * Only the index itself, its tests and its benchmarks include this header;
 * everyone else goes through SSpatialGrid in render/GameRender.h.
 */
#pragma once
#include "render/GameRender.h"

// One cell's client list: a chain of entries in SSpatialCells::Entries, 0 ends it.
// Four bytes a cell: the trees' cells are spread over the whole block, so the
// block's touched pages are a good part of a level's memory. Lists are short,
// so appending walks to the end.
struct SSpatialCell
{
    u32 First;  // first entry, 0 when the cell is empty
};

struct SSpatialCellEntry
{
    IRenderable* Client;  // the listed client, null while the entry is free
    u32 Next;             // next entry of the same cell (or of the free chain), 0 at the end
};

// The grid's cells. The cell block is zero-filled on allocation, so untouched
// cells cost no memory until a client is linked into them.
struct SSpatialCells
{
    SSpatialCell* Cells;                 // one per cell, x fastest, then y, then z
    u32 Count;                           // number of cells
    GArray<SSpatialCellEntry> Entries;   // entry 0 is unused
    u32 FreeEntry;                       // first free entry, 0 when none

    SSpatialCells();
    ~SSpatialCells();
    SSpatialCells(const SSpatialCells&) = delete;
    SSpatialCells& operator=(const SSpatialCells&) = delete;

    // count empty cells in place of the present ones.
    void Allocate(u32 count);
    void Free();
    // Appends client at the end of cell's list.
    void Append(SSpatialCell& cell, IRenderable* client);
    // Unlinks the first entry of client from cell's list; false when it holds none.
    bool Unlink(SSpatialCell& cell, IRenderable* client);
};
