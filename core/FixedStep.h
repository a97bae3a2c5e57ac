/*
 * The fixed-step clock of the main loop, as pure arithmetic: frame times are
 * clamped to [0, 1/30] s, steps of 1/60 s run while the accumulator is strictly
 * greater than one step, and rendering blends by accumulator / step.
 */
#pragma once

#define C_STEP (1.0 / 60.0)
#define C_MAX_FRAME_TIME (1.0 / 30.0)

struct SFrameClock
{
    double last;         // tick reading of the previous frame, plus one step per step run
    double accumulator;  // time not yet simulated
    double frameTime;    // the clamped time of the current frame
};

struct SFrameRate
{
    double secondStart;  // start of the current frame-rate second
    int frames;          // frames counted in it
    int rate;            // frames of the last whole second
};

void Clock_Start(SFrameClock* clock, double now);
void Clock_BeginFrame(SFrameClock* clock, double now);
// True while a step is due; gives the time the step's Update receives.
bool Clock_NextStep(SFrameClock* clock, float* stepTime);
float Clock_Alpha(const SFrameClock* clock);
void Clock_EndFrame(SFrameClock* clock, double now);

void FrameRate_Start(SFrameRate* fr, double now);
void FrameRate_Count(SFrameRate* fr, double now);
