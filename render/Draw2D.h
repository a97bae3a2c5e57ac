/*
 * Immediate drawing from client-memory arrays: screen and panel quads, text
 * and sprite quads, camera-facing billboards, box outlines and the sky sphere.
 *
 * The caller has made its program current and set its matrices, blending,
 * depth state and textures; a Draw_ function only points the client arrays at
 * its vertices and issues one draw. The vertex array stays enabled from
 * start-up; each function enables the texture-coordinate (client unit 0) and
 * colour arrays it needs and disables them again after its draw. The Build
 * functions fill vertices and make no GL call.
 */
#pragma once
#include "core/Geometry.h"

// Textured layout: position and texture coordinates (20 bytes).
struct STexVertex
{
    float x, y, z;  // position
    float u, v;     // texture coordinates
};

// Coloured layout: position and a packed colour (16 bytes).
struct SColorVertex
{
    float x, y, z;  // position
    u32 colour;     // RGBA bytes R, G, B, A in memory
};

// Text layout: position, texture coordinates and a packed colour (24 bytes).
struct GFontVertex
{
    float x, y, z;  // position, z always 0 for text
    float u, v;     // texture coordinates
    u32 colour;     // RGBA bytes R, G, B, A in memory
};

// Sprite layout: position, three texture coordinates and a float colour (40 bytes).
struct SSpriteVertex
{
    float x, y, z;     // position
    float u, v, w;     // texture coordinates; w selects the sprite's layer
    float r, g, b, a;  // colour
};

static_assert(sizeof(STexVertex) == 20 && sizeof(SColorVertex) == 16, "vertex layouts are packed");
static_assert(sizeof(GFontVertex) == 24 && sizeof(SSpriteVertex) == 40, "vertex layouts are packed");

#define DRAW_SPHERE_VERTICES 1536  // 16 bands x 16 segments x 2 triangles
#define DRAW_BOX_LINE_VERTICES 24  // 12 edges

// Draws count textured vertices with the GL primitive mode.
void Draw_TexturedArray(const STexVertex* vertices, u32 count, u32 mode);
// A new array (delete[] by the caller) of the sphere's triangles from the bottom pole up.
STexVertex* Draw_GenSphere(float radius, u32& count);
// A textured quad as a triangle fan; v = 1 along y0.
void Draw_TexturedQuad(float x0, float x1, float y0, float y1, float z);
// The same quad in translucent black (alpha 0x4F), without texture coordinates.
void Draw_ShadeQuad(float x0, float x1, float y0, float y1, float z);
// The same quad in one packed colour, alpha included.
void Draw_ColourQuad(float x0, float x1, float y0, float y1, float z, u32 colour);
// The 12 edges of the box as lines.
void Draw_BoxLines(const AABB& box, u32 colour);
// The 12 edges of the box turned by rotation about the box's centre.
void Draw_OrientedBoxLines(const AABB& box, const Quat& rotation, u32 colour);
// Text quads: texture coordinates and vertex colours.
void Draw_ColoredTexturedQuads(const GFontVertex* vertices, u32 count);
// Sprite quads: three texture coordinates and float colours.
void Draw_BillboardQuads(const SSpriteVertex* vertices, u32 count);
// One sprite billboard built by Draw_BuildBillboardEx and drawn.
void Draw_Billboard(const Vec3& centre, float size, float angle, float w, const Vec3& up, float r, float g, float b,
                    float a);

// The quad corners of Draw_TexturedQuad / Draw_ShadeQuad, in drawing order.
void Draw_BuildTexturedQuad(STexVertex out[4], float x0, float x1, float y0, float y1, float z);
void Draw_BuildShadeQuad(SColorVertex out[4], float x0, float x1, float y0, float y1, float z);
// The line list of Draw_BoxLines: x edges, then y edges, then z edges, each from min to max.
void Draw_BuildBoxLines(SColorVertex out[DRAW_BOX_LINE_VERTICES], const AABB& box, u32 colour);
// Draw_BuildBoxLines with every corner turned about the box's centre.
void Draw_BuildOrientedBoxLines(SColorVertex out[DRAW_BOX_LINE_VERTICES], const AABB& box, const Quat& rotation,
                                u32 colour);
// A white square facing g_Camera (its Up as up), size half extents, widened by widthFactor.
void Draw_BuildBillboard(GFontVertex out[4], const Vec3& centre, float size, float angle, float widthFactor);
// A square facing g_Camera around the given up vector, with the layer w and a float colour.
void Draw_BuildBillboardEx(const Vec3& centre, float size, float angle, SSpriteVertex out[4], float w, const Vec3& up,
                           float r, float g, float b, float a);
