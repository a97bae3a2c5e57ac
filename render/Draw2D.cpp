/*
 * Draws small pieces of geometry straight from client memory: textured and coloured quads, box
 * outlines and squares that face g_Camera; it also generates a textured sphere. The Build
 * functions only fill vertex arrays and touch no GL state, while the one-call drawing functions
 * fill a small array on the stack and pass it on. The functions that reach glDrawArrays set their
 * pointers, draw, then switch off the colour and texture arrays they enabled. GL_VERTEX_ARRAY,
 * matrices, textures and blending are left as the caller set them. No buffer may be bound to
 * GL_ARRAY_BUFFER, or the pointers would be taken as offsets into it.
 */
#include "render/Draw2D.h"
#include "render/Camera.h"

#include <GL/glew.h>
#include <cmath>

static void EnableTexCoords(int components, u32 stride, const float* first)
{
    glClientActiveTexture(GL_TEXTURE0);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(components, GL_FLOAT, (GLsizei)stride, first);
}

static void DisableTexCoords()
{
    // Selects unit 0 again because glDisableClientState acts on whichever client unit is active.
    glClientActiveTexture(GL_TEXTURE0);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

// GL has read the vertices by the time glDrawArrays returns, so callers may pass stack arrays. The
// current GL colour is undefined after a draw with the colour array on; set it again before
// drawing without one.
static void DrawColoured(const SColorVertex* vertices, u32 count, GLenum mode)
{
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(SColorVertex), &vertices->x);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(SColorVertex), &vertices->colour);
    glDrawArrays(mode, 0, (GLsizei)count);
    glDisableClientState(GL_COLOR_ARRAY);
}

void Draw_TexturedArray(const STexVertex* vertices, u32 count, u32 mode)
{
    G_ASSERT(vertices || count == 0);
    if (count == 0)
        return;
    EnableTexCoords(2, sizeof(STexVertex), &vertices->u);
    glVertexPointer(3, GL_FLOAT, sizeof(STexVertex), &vertices->x);
    glDrawArrays((GLenum)mode, 0, (GLsizei)count);
    DisableTexCoords();
}

// Row i runs from the pole at -z (i = 0) to the one at +z (i = 16), and j goes once round the z
// axis in 16 steps. For example i = 8, j = 4 gives v = 0.5, a = 0, u = 0.25, b = 90 degrees: the
// point (0, r, 0).
static STexVertex SpherePoint(int i, int j, float r)
{
    float v = (float)i * 0.0625f;
    float a = v * C_PI - C_PI * 0.5f;
    float u = (float)j * 0.0625f;
    float b = 2.0f * C_PI * u;
    return {cosf(b) * cosf(a) * r, sinf(b) * cosf(a) * r, sinf(a) * r, u, v};
}

// Returns a triangle list that the caller must release with delete[]. The loops write 16 x 16 x 6
// = 1536 vertices unchecked, so DRAW_SPHERE_VERTICES must not be smaller.
STexVertex* Draw_GenSphere(float radius, u32& count)
{
    STexVertex* out = new STexVertex[DRAW_SPHERE_VERTICES];
    u32 n = 0;
    for (int i = 0; i < 16; i++)
    {
        for (int j = 0; j < 16; j++)
        {
            out[n++] = SpherePoint(i, j, radius);
            // At j = 15 this column is 16, with u = 1 rather than 0, so the texture does not run
            // backwards across the seam.
            out[n++] = SpherePoint(i, j + 1, radius);
            out[n++] = SpherePoint(i + 1, j + 1, radius);
            out[n++] = SpherePoint(i + 1, j + 1, radius);
            out[n++] = SpherePoint(i + 1, j, radius);
            out[n++] = SpherePoint(i, j, radius);
        }
    }
    count = n;
    return out;
}

// v falls from 1 at y0 to 0 at y1. The corners go round the rectangle, as a fan or a quad needs.
void Draw_BuildTexturedQuad(STexVertex out[4], float x0, float x1, float y0, float y1, float z)
{
    out[0] = {x0, y0, z, 0.0f, 1.0f};
    out[1] = {x1, y0, z, 1.0f, 1.0f};
    out[2] = {x1, y1, z, 1.0f, 0.0f};
    out[3] = {x0, y1, z, 0.0f, 0.0f};
}

void Draw_TexturedQuad(float x0, float x1, float y0, float y1, float z)
{
    STexVertex quad[4];
    Draw_BuildTexturedQuad(quad, x0, x1, y0, y1, z);
    Draw_TexturedArray(quad, 4, GL_TRIANGLE_FAN);
}

// Black with alpha 0x4F, 79 of 255 or about 0.31, so it darkens what lies behind only while the
// caller has alpha blending on.
void Draw_BuildShadeQuad(SColorVertex out[4], float x0, float x1, float y0, float y1, float z)
{
    const u32 shade = 0x4F000000u;  // bytes 0, 0, 0, 0x4F
    out[0] = {x0, y0, z, shade};
    out[1] = {x1, y0, z, shade};
    out[2] = {x1, y1, z, shade};
    out[3] = {x0, y1, z, shade};
}

void Draw_ShadeQuad(float x0, float x1, float y0, float y1, float z)
{
    SColorVertex quad[4];
    Draw_BuildShadeQuad(quad, x0, x1, y0, y1, z);
    DrawColoured(quad, 4, GL_TRIANGLE_FAN);
}

void Draw_ColourQuad(float x0, float x1, float y0, float y1, float z, u32 colour)
{
    const SColorVertex quad[4] = {{x0, y0, z, colour}, {x1, y0, z, colour}, {x1, y1, z, colour}, {x0, y1, z, colour}};
    DrawColoured(quad, 4, GL_TRIANGLE_FAN);
}

// Vertices go in pairs, one pair per edge for GL_LINES: 12 edges make 24 vertices, and each corner
// occurs three times, once per axis.
void Draw_BuildBoxLines(SColorVertex out[DRAW_BOX_LINE_VERTICES], const AABB& box, u32 colour)
{
    const Vec3& a = box.min;
    const Vec3& b = box.max;
    // Edges along x at (y, z) = (min, min), (min, max), (max, max), (max, min); along y
    // at (x, z) and along z at (x, y) = (min, min), (max, min), (max, max), (min, max).
    const Vec3 corners[DRAW_BOX_LINE_VERTICES] = {
        {a.x, a.y, a.z}, {b.x, a.y, a.z}, {a.x, a.y, b.z}, {b.x, a.y, b.z},
        {a.x, b.y, b.z}, {b.x, b.y, b.z}, {a.x, b.y, a.z}, {b.x, b.y, a.z},
        {a.x, a.y, a.z}, {a.x, b.y, a.z}, {b.x, a.y, a.z}, {b.x, b.y, a.z},
        {b.x, a.y, b.z}, {b.x, b.y, b.z}, {a.x, a.y, b.z}, {a.x, b.y, b.z},
        {a.x, a.y, a.z}, {a.x, a.y, b.z}, {b.x, a.y, a.z}, {b.x, a.y, b.z},
        {b.x, b.y, a.z}, {b.x, b.y, b.z}, {a.x, b.y, a.z}, {a.x, b.y, b.z},
    };
    for (int i = 0; i < DRAW_BOX_LINE_VERTICES; i++)
        out[i] = {corners[i].x, corners[i].y, corners[i].z, colour};
}

void Draw_BuildOrientedBoxLines(SColorVertex out[DRAW_BOX_LINE_VERTICES], const AABB& box, const Quat& rotation,
                                u32 colour)
{
    Draw_BuildBoxLines(out, box, colour);
    Vec3 centre = (box.min + box.max) * 0.5f;
    Mat4 turn = Mat4_FromQuat(rotation);
    for (int i = 0; i < DRAW_BOX_LINE_VERTICES; i++)
    {
        // Turns about the box's own centre, not the origin. With min (0, 0, 0) and max (4, 2, 2)
        // the centre is (2, 1, 1); a quarter turn from x towards y takes the corner (4, 2, 2),
        // offset (2, 1, 1), to offset (-1, 2, 1), which is (1, 3, 2).
        Vec3 p = centre + Mat4_TransformDirection(turn, Vec3{out[i].x, out[i].y, out[i].z} - centre);
        out[i].x = p.x;
        out[i].y = p.y;
        out[i].z = p.z;
    }
}

void Draw_BoxLines(const AABB& box, u32 colour)
{
    SColorVertex lines[DRAW_BOX_LINE_VERTICES];
    Draw_BuildBoxLines(lines, box, colour);
    DrawColoured(lines, DRAW_BOX_LINE_VERTICES, GL_LINES);
}

void Draw_OrientedBoxLines(const AABB& box, const Quat& rotation, u32 colour)
{
    SColorVertex lines[DRAW_BOX_LINE_VERTICES];
    Draw_BuildOrientedBoxLines(lines, box, rotation, colour);
    DrawColoured(lines, DRAW_BOX_LINE_VERTICES, GL_LINES);
}

// count is in vertices, four per quad; GL ignores an incomplete last quad.
void Draw_ColoredTexturedQuads(const GFontVertex* vertices, u32 count)
{
    G_ASSERT(vertices || count == 0);
    if (count == 0)
        return;
    EnableTexCoords(2, sizeof(GFontVertex), &vertices->u);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(GFontVertex), &vertices->x);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(GFontVertex), &vertices->colour);
    glDrawArrays(GL_QUADS, 0, (GLsizei)count);
    glDisableClientState(GL_COLOR_ARRAY);
    DisableTexCoords();
}

void Draw_BillboardQuads(const SSpriteVertex* vertices, u32 count)
{
    G_ASSERT(vertices || count == 0);
    if (count == 0)
        return;
    // Three texture components are passed here: u, v and the w that follows them, which
    // Draw_BuildBillboardEx sets alike on all four corners.
    EnableTexCoords(3, sizeof(SSpriteVertex), &vertices->u);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(SSpriteVertex), &vertices->x);
    glColorPointer(4, GL_FLOAT, sizeof(SSpriteVertex), &vertices->r);
    glDrawArrays(GL_QUADS, 0, (GLsizei)count);
    glDisableClientState(GL_COLOR_ARRAY);
    DisableTexCoords();
}

// The four corners of a square facing g_Camera, in vertex order.
static void BillboardCorners(Vec3 out[4], const Vec3& centre, float size, float angle, float widthFactor,
                             const Vec3& up)
{
    // The square stays perpendicular to the view direction f; up only decides its roll about f. An
    // up parallel to f makes the cross product zero and leaves no right axis.
    Vec3 f = Vec3_Normalized(g_Camera.Target - g_Camera.Position);
    Vec3 r = Vec3_Normalized(Vec3_Cross(f, up));
    Vec3 t = Vec3_Normalized(Vec3_Cross(r, f));
    // k is the square root of 2, which makes size half the side. At angle 0, c1 = 1 and c2 = -1,
    // so the corners are upper left, upper right, lower right, lower left. At 45 degrees c1 = 0
    // and c2 = -1.414, which puts out[0] straight above the centre: a growing angle turns the
    // square clockwise on screen.
    float k = 1.0f / cosf(0.7853982f);
    float c1 = cosf(angle + 0.7853982f) * k;
    float c2 = cosf(angle + 2.3561945f) * k;
    // The factor stretches along the camera's right axis after the turn, so a turned square is
    // skewed rather than widened along its own side.
    Vec3 R = r * size * widthFactor;
    Vec3 T = t * size;
    out[0] = centre - R * c1 - T * c2;
    out[1] = centre - R * c2 + T * c1;
    out[2] = centre + R * c1 + T * c2;
    out[3] = centre + R * c2 - T * c1;
}

void Draw_BuildBillboard(GFontVertex out[4], const Vec3& centre, float size, float angle, float widthFactor)
{
    static const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    Vec3 corners[4];
    BillboardCorners(corners, centre, size, angle, widthFactor, g_Camera.Up);
    for (int i = 0; i < 4; i++)
        out[i] = {corners[i].x, corners[i].y, corners[i].z, uv[i][0], uv[i][1], 0xFFFFFFFFu};
}

void Draw_BuildBillboardEx(const Vec3& centre, float size, float angle, SSpriteVertex out[4], float w, const Vec3& up,
                           float r, float g, float b, float a)
{
    // Differs from the table in Draw_BuildBillboard by a quarter turn: at angle 0 the upper left
    // corner gets (0, 1) here and (0, 0) there, so the two are not interchangeable for one
    // texture.
    static const float uv[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
    Vec3 corners[4];
    BillboardCorners(corners, centre, size, angle, 1.0f, up);
    for (int i = 0; i < 4; i++)
        out[i] = {corners[i].x, corners[i].y, corners[i].z, uv[i][0], uv[i][1], w, r, g, b, a};
}

void Draw_Billboard(const Vec3& centre, float size, float angle, float w, const Vec3& up, float r, float g, float b,
                    float a)
{
    SSpriteVertex quad[4];
    Draw_BuildBillboardEx(centre, size, angle, quad, w, up, r, g, b, a);
    Draw_BillboardQuads(quad, 4);
}
