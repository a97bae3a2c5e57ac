/*
 * The heightfield terrain. Until it is built out this is its empty form: the
 * level constructs, loads, draws and unloads it through these operations, and
 * an empty terrain answers "nothing visible" to every draw.
 */
#pragma once
#include "core/GMath.h"

class CTerrain
{
public:
    Vec3 position = {0, 0, 0};  // centre of the terrain's base
    Vec3 extents = {0, 0, 0};   // half size in x and y, height scale in z; render units
    u32 LightMap = 0;           // bound to the "LightMap" sampler when drawing

    // Loads the description file at path; a failure leaves the terrain empty.
    void Load(const char* path);
    // Releases everything the terrain holds.
    void Unload();
    // Culls with the live camera; true when any leaf is visible.
    bool PrepareDraw(bool orthographic);
    // Levels of the visible leaves from point, out to farDistance.
    void UpdateLod(const Vec3& point, float farDistance);
    // World matrix, program, uniforms, textures and buffers of a draw.
    void BindDrawState(bool skipProgram, bool bindDetailN);
    // Draws every visible leaf.
    void DrawLeaves();
    // The lit draw: prepare, bind, draw, unbind.
    void Draw();
};
