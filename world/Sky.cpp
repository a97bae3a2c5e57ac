/*
 * The sky dome: Draw_GenSphere's sphere (v = 0 at the nadir, 1 at the zenith)
 * with the level's sky texture, drawn under the view's rotation only so that
 * it stays centred on the eye. g_ViewMatrix is put back bit for bit.
 */
#include "world/Sky.h"
#include "render/GameShader.h"
#include "render/Texture.h"

#include <GL/glew.h>

#define SKY_RADIUS 100.0f

void CSky::Free()
{
    if (texture)
    {
        Tex_Release(texture);
        texture = 0;
    }
    delete[] vertices;
    vertices = nullptr;
    count = 0;
}

void CSky::Load(const GString& name)
{
    Free();
    texture = Tex_Load(name);
    u32 n = 0;
    vertices = Draw_GenSphere(SKY_RADIUS, n);
    count = (int)n;
    static const GString s_Sky("Sky");
    program = Shader_GetProgram(s_Sky, s_Sky, GArray<const char*>());
}

void CSky::Draw(const Quat& rotation)
{
    if (!texture)
        return;
    static const GString s_SkyTex("SkyTex");
    glUseProgram(program);
    Tex_DisableUnits();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    Shader_SetUniform1i(program, s_SkyTex, 0);

    Mat4 turn = Mat4_FromQuat(rotation);
    Mat4 saved = g_ViewMatrix;
    Mat4 view = saved;
    view.m[12] = 0.0f;
    view.m[13] = 0.0f;
    view.m[14] = 0.0f;
    g_ViewMatrix = Mat4_Multiply(view, turn);
    Shader_SetViewMatrix(program);
    Shader_SetProjectionMatrix(program);
    Draw_TexturedArray(vertices, (u32)count, GL_TRIANGLES);
    g_ViewMatrix = saved;
}
