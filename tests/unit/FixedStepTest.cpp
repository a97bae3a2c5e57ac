#include "core/FixedStep.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

struct FrameResult
{
    std::vector<float> stepTimes;
    float alpha;
};

FrameResult RunFrame(SFrameClock& clock, double now)
{
    FrameResult r;
    Clock_BeginFrame(&clock, now);
    float t;
    while (Clock_NextStep(&clock, &t))
        r.stepTimes.push_back(t);
    r.alpha = Clock_Alpha(&clock);
    Clock_EndFrame(&clock, now);
    return r;
}

TEST(FixedStep, FrameTable)
{
    struct Case
    {
        double frameTime;
        size_t steps;
        float alpha;
    };
    const Case cases[] = {
        {C_STEP, 0, 1.0f},         // exactly one step is not strictly greater
        {0.02, 1, 0.2f},
        {C_MAX_FRAME_TIME, 1, 1.0f},  // 1/30 - 1/60 is exactly 1/60: not greater than a step
        {5.0, 1, 1.0f},            // clamped to 1/30
        {-3.0, 0, 0.0f},           // the clock stepped back: nothing runs, nothing stalls
        {0.0, 0, 0.0f},
    };
    // Starting at 0 makes now - last equal the frame time to the bit, so the
    // boundary rows land on the step exactly.
    for (const Case& c : cases)
    {
        SFrameClock clock;
        Clock_Start(&clock, 0.0);
        FrameResult r = RunFrame(clock, c.frameTime);
        EXPECT_EQ(r.stepTimes.size(), c.steps) << c.frameTime;
        EXPECT_NEAR(r.alpha, c.alpha, 1e-4) << c.frameTime;
        EXPECT_GE(clock.accumulator, 0.0);
    }
}

TEST(FixedStep, AtMostTwoStepsAndStepTimesAdvanceFromLast)
{
    SFrameClock clock;
    Clock_Start(&clock, 10.0);
    RunFrame(clock, 10.0 + 0.016);           // accumulate just under a step
    FrameResult r = RunFrame(clock, 10.016 + 1.0);  // clamped 1/30 on top
    ASSERT_EQ(r.stepTimes.size(), 2u);
    EXPECT_FLOAT_EQ(r.stepTimes[0], 10.016f);
    EXPECT_FLOAT_EQ(r.stepTimes[1], (float)(10.016 + 1.0 / 60.0));
    EXPECT_EQ(clock.last, 10.016 + 1.0);     // time lost to the clamp is dropped
}

TEST(FixedStep, FrameRateCountsWholeSeconds)
{
    SFrameRate fr;
    FrameRate_Start(&fr, 0.0);
    for (int i = 1; i <= 60; i++)
        FrameRate_Count(&fr, i / 60.0);
    EXPECT_EQ(fr.rate, 0);  // one second is not strictly more than 1.0
    FrameRate_Count(&fr, 1.01);
    EXPECT_EQ(fr.rate, 61);
    EXPECT_EQ(fr.frames, 0);
    EXPECT_EQ(fr.secondStart, 1.0);
}

}  // namespace
