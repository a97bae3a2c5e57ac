// The terrain's GPU buffers, normal map and draw calls.
#include "world/GameTerrain.h"

#include "core/Quat.h"
#include "render/Camera.h"
#include "render/DrawPacing.h"
#include "render/GameShader.h"
#include "render/Texture.h"

#include <GL/glew.h>

// Builds the terrain's vertex, index and normal map data from the height samples and draws the
// leaves with it. BuildBuffers creates the buffer objects and must run before BuildVertexBuffer,
// which can later be called alone to upload changed heights. Draw stops if PrepareDraw answers
// false; otherwise BindDrawState binds the state and DrawLeaves issues one indexed draw per
// selected leaf, all from the same two buffers.
void CTerrain::BuildVertices(GArray<float>& out) const
{
    out.Resize(Width * Height * VERTEX_FLOATS);
    float* v = out.data;
    for (u32 j = 0; j < Height; j++)
        for (u32 i = 0; i < Width; i++, v += VERTEX_FLOATS)
        {
            // Divides by Width, not Width - 1, so the last sample stops short of 1: with Width 4,
            // sample 3 lies at 0.5. The brushes use the same mapping, so change both together.
            v[0] = (float)i / (float)Width * 2.0f - 1.0f;
            v[1] = (float)j / (float)Height * 2.0f - 1.0f;
            v[2] = heights[j * Width + i];
            // Texture coordinates do span the full 0..1, which needs at least two samples each way
            // to avoid dividing by zero.
            v[3] = (float)i / (float)(Width - 1);
            v[4] = (float)j / (float)(Height - 1);
        }
}

void CTerrain::BuildNormalPixels(GArray<u32>& out) const
{
    // One texel per cell between samples, hence one fewer each way than the heights.
    u32 w = Width - 1, h = Height - 1;
    out.Resize(w * h);
    auto H = [this](u32 i, u32 j) { return heights[j * Width + i]; };
    for (u32 j = 0; j < h; j++)
        for (u32 i = 0; i < w; i++)
        {
            float dx = (H(i + 1, j) - H(i, j)) + (H(i + 1, j + 1) - H(i, j + 1));
            float dy = (H(i, j + 1) - H(i, j)) + (H(i + 1, j + 1) - H(i + 1, j));
            // dx sums two edge differences and samples lie 2 / Width apart, so the slope is dx *
            // Width / 4; scaling the normal by 4 avoids the division. With Width 4 and heights
            // rising 0.5 per column, dx is 1 and (-4, 0, 4) becomes (-0.71, 0, 0.71). The extents
            // are not included.
            Vec3 n = Vec3_Normalized({-(float)Width * dx, -(float)Height * dy, 4.0f});
            out[j * w + i] = Vec4_ToRGBA8({n.x * 0.5f + 0.5f, n.y * 0.5f + 0.5f, n.z * 0.5f + 0.5f, 1.0f});
        }
}

void CTerrain::BuildVertexBuffer()
{
    if (heights.Size() == 0)
        return;
    GArray<float> vertices;
    BuildVertices(vertices);
    glBindBuffer(GL_ARRAY_BUFFER, VertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)vertices.Size() * sizeof(float), vertices.data, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    GArray<u32> pixels;
    BuildNormalPixels(pixels);
    // Each rebuild makes a new texture, so the old one is deleted first and NormalMap must be read
    // afresh after this call.
    if (NormalMap)
        Tex_DeleteUnstored(NormalMap);
    NormalMap = Tex_CreateFromPixels((s32)Width - 1, (s32)Height - 1, (const u8*)pixels.data);
}

void CTerrain::BuildBuffers()
{
    if (heights.Size() == 0)
        return;
    if (VertexBuffer)
        glDeleteBuffers(1, &VertexBuffer);
    if (IndexBuffer)
        glDeleteBuffers(1, &IndexBuffer);
    glGenBuffers(1, &VertexBuffer);
    glGenBuffers(1, &IndexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, IndexBuffer);
    GArray<u32> indices;
    BuildIndexPatterns(indices);
    // Touches only the array buffer binding, so the index buffer bound above is still the target
    // of the upload below.
    BuildVertexBuffer();
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)indices.Size() * 4, indices.data, GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

static void BindUnit(u32 unit, u32 texture)
{
    glActiveTexture(GL_TEXTURE0 + unit);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
}

void CTerrain::BindDrawState(bool skipProgram, bool bindDetailN)
{
    // Set even when skipProgram is true, so the caller's own program can use it. The grid spans
    // about -1..1, so the terrain is about twice extents wide.
    g_WorldMatrix = Mat4_ComposeTRS(position, extents, Quat{0, 0, 0, 1});
    // Matters only together with skipProgram, as the program path puts NormalMap on unit 0
    // afterwards.
    if (bindDetailN)
    {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, DetailMapN);
    }
    if (!skipProgram)
    {
        GArray<const char*> defines;
        defines.Insert(0, GCurLight);
        u32 program = Shader_GetProgram("Terrain", "Terrain", defines);
        glUseProgram(program);
        Shader_SetUniform4fv(program, "ClipPlane", &g_ClipPlane.x);
        Shader_SetFogParams(program);
        Shader_SetLightParams(program);
        Shader_SetShadowParams(program);
        Shader_SetUniform3fv(program, "CameraPos", &g_Camera.Position.x);
        Shader_SetWorldMatrix(program);
        Shader_SetViewMatrix(program);
        Shader_SetProjectionMatrix(program);
        // The order fixes the units 0 to 4 and must match the sampler uniforms set below.
        const u32 units[5] = {NormalMap, DetailMap, DetailMapN, DetailMap2, DetailMap2N};
        for (u32 i = 0; i < 5; i++)
            BindUnit(i, units[i]);
        BindUnit(5, LightMap);
        Shader_SetUniform1i(program, "LightMap", 5);
        Shader_SetUniform1i(program, "NormalMap", 0);
        Shader_SetUniform1i(program, "DetailMap", 1);
        Shader_SetUniform1i(program, "DetailMapN", 2);
        Shader_SetUniform1i(program, "DetailMap2", 3);
        Shader_SetUniform1i(program, "DetailMap2N", 4);
        Shader_SetUniform3fv(program, "Extents", &extents.x);
        Shader_SetUniform1f(program, "DetailSize", DetailSize);
    }
    glBindBuffer(GL_ARRAY_BUFFER, VertexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, IndexBuffer);
    glClientActiveTexture(GL_TEXTURE0);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
}

// Row-major index of the leaf's first sample. With 4 leaves across, parts of 16 and Width 64, leaf
// 5 is row 1, column 1: 16 * 64 + 16 = 1040.
u32 CTerrain::LeafCornerVertex(u32 leaf) const
{
    u32 nx = LeavesX(), P = MinPartSize;
    return (leaf / nx) * P * Width + (leaf % nx) * P;
}

void CTerrain::DrawLeaves()
{
    const GLsizei stride = VERTEX_FLOATS * sizeof(float);
    for (u32 i = 0; i < leaves.Size(); i++)
    {
        if (!(leaves[i].flags & 1))
            continue;
        // Each detail level owns 16 consecutive entries, one per stitch mask: level 2 with mask 5
        // is entry 37. Entries out of range or without indices are skipped.
        u32 entry = LeafLevel(i) * 16 + StitchMask(i);
        if (entry >= LOD_ENTRIES || LodCount[entry] == 0)
            continue;
        // Moving the array start to the leaf's corner lets all leaves share the same index
        // patterns, whose indices count from that corner.
        intptr_t corner = (intptr_t)LeafCornerVertex(i) * stride;
        glVertexPointer(3, GL_FLOAT, stride, (const void*)corner);
        glTexCoordPointer(2, GL_FLOAT, stride, (const void*)(corner + 12));
        // LodStart counts indices; times 4 it is a byte offset into the 32-bit index buffer.
        glDrawElements(GL_TRIANGLES, (GLsizei)LodCount[entry], GL_UNSIGNED_INT,
                       (const void*)(intptr_t)(LodStart[entry] * 4));
        Draw_CountIndices(LodCount[entry]);
    }
}

void CTerrain::Draw()
{
    if (!PrepareDraw(false))
        return;
    BindDrawState(false, false);
    DrawLeaves();
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    // While a buffer is bound, GL reads array pointers as offsets into it, which would break later
    // draws from client memory such as the brush footprint.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    for (u32 unit = 0; unit < 4; unit++)
    {
        glActiveTexture(GL_TEXTURE0 + unit);
        glDisable(GL_TEXTURE_2D);
    }
}
