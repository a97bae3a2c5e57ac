/*
 * The render queue: the operations of the visible mesh parts of one pass,
 * ordered by their 64-bit sort keys. Filling and drawing a queue are CLevel
 * operations (GameLevel.h); the queue itself only holds the two arrays.
 */
#pragma once
#include "core/GTemplate.h"
#include "render/GameRender.h"

// One queued operation; the sort moves these 16 bytes, never the operations.
struct SRenderQueueEntry
{
    SRenderOp* Op;        // &Ops[OpIndex], set once collection is over
    u32 OpIndex;          // index of the operation in the queue's Ops
    u32 Part;             // mesh part the operation draws
    IRenderable* Client;  // the client that made it, borrowed
};

struct SRenderQueue
{
    GArray<SRenderQueueEntry> Entries;  // drawing order after the sort
    GArray<SRenderOp> Ops;              // the operations in collection order
};

// The comb sort's next gap: gap / 1.247330950103979 in double, truncated.
int CombSort_NextGap(int gap);

// Sorts [begin, end) of one entry array by ascending operation sort key.
template <typename T>
void CombSort(GArrayIterator<T> begin, GArrayIterator<T> end);
