/*
 * Pacing of the draws within a frame. The software renderer rasterises nothing
 * until its queued commands are flushed, and its threads wait while the main
 * thread sends a whole pass; every DRAW_FLUSH_INDICES indices drawn, the queue
 * goes to the threads, which then draw it while the main thread sends the rest.
 * A flush changes nothing in what is drawn.
 */
#pragma once
#include "core/Types.h"

// About 15,000 triangles: smaller batches cost more in hand-overs than they win.
#define DRAW_FLUSH_INDICES 45000

// Counts count indices just drawn; flushes the GL queue when the count reaches the batch size.
void Draw_CountIndices(u32 count);
