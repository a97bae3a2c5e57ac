/*
 * Shader registry, uniform cache and the shared shader values.
 *
 * Shader_GetProgram compiles each source file once per name-and-defines key
 * ("Data/Shaders/" + name + ".vsh" / ".psh"), links each pair of keys once and
 * keeps every program until Shader_ReleaseAll at shutdown. A vertex shader is
 * given the define lines, then the declarations of ViewMatrix and
 * ProjectionMatrix (no line feed after them), then its file text; a pixel
 * shader the define lines and its text. Compile and link errors with a log are
 * fatal; a missing source file is reported on the console and leaves that stage
 * out of the program.
 *
 * Every program made here caches its uniforms: a setter uploads only a value
 * that differs from the cached one, and acts on the program that is current
 * (the caller's glUseProgram). Setters given a program not made here do nothing.
 */
#pragma once
#include "core/GMath.h"
#include "core/GTemplate.h"

#include <string_view>
#include <unordered_map>

struct GStringHash
{
    size_t operator()(const GString& s) const { return std::hash<std::string_view>()({s.data, s.count}); }
};

struct GShaderEntry
{
    u32 shader;  // GL shader name, 0 when no source could be read
    s32 count;   // programs that use it
};

struct GUniformEntry
{
    s32 location;  // as GL reports it; -1 when the program has no such uniform
    union
    {
        float f[16];  // cached floats: 1, 2, 3, 4 or 16 of them
        s32 i;        // cached integer of the integer setter
    } value;
};

struct GShaderProgram
{
    u32 program = 0;       // GL program name
    u32 vertexShader = 0;  // attached vertex shader, 0 when its file was missing
    u32 pixelShader = 0;   // attached pixel shader, 0 when its file was missing
    GString vertexKey;     // vertex shader name followed by every define name
    GString pixelKey;      // pixel shader name followed by every define name
    std::unordered_map<GString, GUniformEntry, GStringHash> uniforms;  // the uniform cache
};

struct GShaderManager
{
    GMap<GString, GShaderEntry> vertexShaders{1};           // vertex key -> shader
    GMap<GString, GShaderEntry> pixelShaders{1};            // pixel key -> shader
    GArray<GShaderProgram*> programs;                       // in creation order
    std::unordered_map<u32, GShaderProgram*> programIndex;  // GL program name -> record
};

extern GShaderManager* g_ShaderManager;

// Makes the registry; once, at start-up.
void Shader_CreateManager();
// Deletes every program and shader; the registry stays and is empty.
void Shader_ReleaseAll();
// Frees the registry (after Shader_ReleaseAll).
void Shader_DestroyManager();

// The program of the two shader names compiled with the defines, made on first request.
u32 Shader_GetProgram(const GString& vertexName, const GString& pixelName, const GArray<const char*>& defines);
// The program whose two stages are both name, without defines, made current with the
// view and projection matrices uploaded; returned.
u32 Shader_UseNamedProgram(const char* name);
// A compiled shader (GL_VERTEX_SHADER or GL_FRAGMENT_SHADER) of the file, or 0 when the file cannot be opened.
u32 Shader_CompileFile(u32 type, const char* path, const GArray<const char*>& defines);

// True with the program's entry for name when the program was made by Shader_GetProgram.
bool Shader_FindUniform(u32 program, const GString& name, GUniformEntry** out);
// The record's entry for name, made with its location and zeros on first use.
GUniformEntry* Shader_GetUniformEntry(GShaderProgram* record, const GString& name);

// Cached setters: each uploads only when the value differs from the cache.
void Shader_SetUniform1i(u32 program, const GString& name, s32 value);
void Shader_SetUniform1f(u32 program, const GString& name, float value);
void Shader_SetUniform2fv(u32 program, const GString& name, const float* v);
void Shader_SetUniform3fv(u32 program, const GString& name, const float* v);
void Shader_SetUniform4fv(u32 program, const GString& name, const float* v);
// count matrices of 16 floats; more than one (bone palettes) always uploads.
void Shader_SetUniformMatrix4fv(u32 program, const GString& name, const float* v, s32 count);

// The two light kinds GCurLight points at; compare the pointers.
extern const char LIGHT_AMBDIR[];  // "L_AMBDIR": ambient plus directional light
extern const char LIGHT_SPOT[];    // "L_SPOT": a spot light

// Values that many programs read, written by the passes and the camera.
extern Mat4 g_WorldMatrix;       // "WorldMatrix"
extern Mat4 g_ViewMatrix;        // "ViewMatrix"
extern Mat4 g_ProjectionMatrix;  // "ProjectionMatrix"
extern Mat4 g_ShadowMatrix;      // "SMMatrix"
extern u32 g_ShadowMapTex;       // "ShadowMap" texture
extern u32 g_ProjMapTex;         // "ProjMap" texture
extern Vec4 g_ClipPlane;         // "ClipPlane"
extern Vec3 g_FogColor;          // "FogColor"
extern Vec2 g_FogData;           // "FogData"
extern const char* GCurLight;    // LIGHT_AMBDIR or LIGHT_SPOT, passed as a define
extern Vec4 g_LightPos;          // "LightPos"
extern Vec4 g_LightDir;          // "LightDir": direction in xyz (uploaded unit length), w as is
extern Vec3 g_AmbientColor;      // "AmbientColor"
extern Vec3 g_LightColor;        // "LightColor"
extern Vec2 g_LightTransDist;    // "LightTransDist"
// "FocusPoint": what the camera must keep in view (xyz) and its radius (w); w 0 when nothing is.
// Mesh clients upload it; the tree shaders open a view to it through their needles and bark.
extern Vec4 g_FocusPoint;

// Upload the shared values to program through the cache.
void Shader_SetWorldMatrix(u32 program);
void Shader_SetViewMatrix(u32 program);
void Shader_SetProjectionMatrix(u32 program);
void Shader_SetFogParams(u32 program);
// "AmbientColor" only while GCurLight is LIGHT_AMBDIR.
void Shader_SetLightParams(u32 program);
// Binds the shadow map on unit 7 and the projected map on unit 6, which stays active.
void Shader_SetShadowParams(u32 program);
