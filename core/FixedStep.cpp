/*
 * Turns uneven frame times into whole steps and a remainder. A frame calls Clock_BeginFrame, then
 * Clock_NextStep until it returns false; Clock_Alpha then gives the remainder. Clock_EndFrame
 * comes last, because the steps have been advancing clock->last.
 */
#include "core/FixedStep.h"

void Clock_Start(SFrameClock* clock, double now)
{
    clock->last = now;
    clock->accumulator = 0.0;
    clock->frameTime = 0.0;
}

void Clock_BeginFrame(SFrameClock* clock, double now)
{
    double frameTime = now - clock->last;
    // A stall of 0.5 s adds only 1/30 s, two steps' worth; the rest is dropped.
    if (frameTime >= C_MAX_FRAME_TIME)
        frameTime = C_MAX_FRAME_TIME;
    if (frameTime < 0.0)
        frameTime = 0.0;  // the tick counter stepped back
    clock->frameTime = frameTime;
    clock->accumulator += frameTime;
}

bool Clock_NextStep(SFrameClock* clock, float* stepTime)
{
    if (!(clock->accumulator > C_STEP))
        return false;
    *stepTime = (float)clock->last;
    clock->accumulator -= C_STEP;
    clock->last += C_STEP;
    return true;
}

float Clock_Alpha(const SFrameClock* clock)
{
    return (float)(clock->accumulator / C_STEP);
}

void Clock_EndFrame(SFrameClock* clock, double now)
{
    clock->last = now;
}

void FrameRate_Start(SFrameRate* fr, double now)
{
    fr->secondStart = now;
    fr->frames = 0;
    fr->rate = 0;
}

void FrameRate_Count(SFrameRate* fr, double now)
{
    fr->frames++;
    if (now - fr->secondStart > 1.0)
    {
        fr->rate = fr->frames;
        fr->frames = 0;
        // Adding one second instead of taking now carries the fraction over.
        fr->secondStart += 1.0;
    }
}
