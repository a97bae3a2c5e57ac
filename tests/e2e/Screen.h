/*
 * Reading the running game's window: screenshots of the 1024 x 576 window,
 * and texts checked against the engine font's own layout. A text is laid out
 * with GLFont's layout (metrics only, no GL), and every glyph pixel the atlas
 * covers is compared with a pixel test of the screenshot.
 */
#pragma once
#include "core/Types.h"

#include <functional>
#include <string>
#include <vector>

struct SShot
{
    std::string rgb;  // 1024 x 576 pixels, 3 bytes each, top row first; empty when the capture failed

    const u8* At(int x, int y) const { return (const u8*)rgb.data() + ((size_t)y * 1024 + x) * 3; }
    // Pixels of the rectangle that pass test.
    int Count(int x0, int x1, int y0, int y1, const std::function<bool(const u8*)>& test) const;
    // Mean absolute difference of the rectangle's bytes from other's.
    double Difference(const SShot& other, int x0, int x1, int y0, int y1) const;
};

// The window's pixels now.
SShot Screen_Capture(unsigned long window);

// Starts count screenshots of the window one after another in the background, into folder.
void Screen_StartBurst(unsigned long window, const std::string& folder, int count);
// Waits for the burst to end and returns its shots in order.
std::vector<SShot> Screen_EndBurst(const std::string& folder, int count);

// How a drawn text shows in a screenshot.
struct STextMatch
{
    double recall = 0;     // share of the glyphs' covered pixels that pass the test
    double precision = 0;  // share of the passing pixels in the text's box (widened by slack) that the glyphs cover
};

// text laid out by the engine font at font scale, with flags, box and size as the game draws it.
STextMatch Screen_MatchText(const SShot& shot, const std::string& text, float scale, int flags, float left,
                            float right, float top, float bottom, float size,
                            const std::function<bool(const u8*)>& test, int slack = 0);

// The box of every glyph quad of text laid out as Screen_MatchText lays it out.
struct STextBox
{
    float x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};
STextBox Screen_TextBox(const std::string& text, float scale, int flags, float left, float right, float top,
                        float bottom, float size);

// Pixel tests.
bool Screen_IsNear(const u8* p, int r, int g, int b, int tolerance);
// Writes the shot as a PPM picture, to look at when a check fails.
void Screen_Save(const SShot& shot, const std::string& path);
