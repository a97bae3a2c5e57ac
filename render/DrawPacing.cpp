/*
 * Flushes GL whenever a running index total, kept across frames, reaches the threshold.
 */
#include "render/DrawPacing.h"

#include <GL/glew.h>

static u32 s_Pending = 0;

void Draw_CountIndices(u32 count)
{
    s_Pending += count;
    if (s_Pending < DRAW_FLUSH_INDICES)
        return;
    glFlush();
    s_Pending = 0;
}
