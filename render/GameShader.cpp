/*
 * Builds GL programs from shader files on demand and uploads their uniforms through a per-program
 * cache. Shader_GetProgram looks for a program made earlier from the same names and defines;
 * failing that, it takes both shaders from caches shared between programs, compiles what they
 * lack, links, and files the record under its GL name. The uniform setters use that name to find
 * the record and skip values the program already holds. They upload to whichever program is
 * current, so glUseProgram must come first. The manager must exist before a program is requested,
 * and Shader_ReleaseAll must run before it is destroyed.
 */
#include "render/GameShader.h"

#include <GL/glew.h>
#include <cstdio>
#include <cstring>

GShaderManager* g_ShaderManager = nullptr;

// GCurLight is compared with these arrays by address, not by text, so it must be set to one of
// them and not to another string that reads the same.
const char LIGHT_AMBDIR[] = "L_AMBDIR";
const char LIGHT_SPOT[] = "L_SPOT";

// The setters further down read these four matrices when called, so a new value reaches a program
// only when its setter runs again for that program.
Mat4 g_WorldMatrix;
Mat4 g_ViewMatrix;
Mat4 g_ProjectionMatrix;
Mat4 g_ShadowMatrix;
u32 g_ShadowMapTex = 0;
u32 g_ProjMapTex = 0;
Vec4 g_ClipPlane = {0.0f, 0.0f, 0.0f, 0.0f};
Vec3 g_FogColor = {0.2f, 0.3f, 0.4f};
Vec2 g_FogData = {2000.0f, 0.5f};
const char* GCurLight = LIGHT_AMBDIR;
Vec4 g_LightPos = {0.0f, 0.0f, 200.0f, 500.0f};
Vec4 g_LightDir = {-0.5f, -0.5f, 0.5f, 1.0f};
Vec3 g_AmbientColor = {0.2f, 0.25f, 0.3f};
Vec3 g_LightColor = {0.7f, 0.6f, 0.5f};
Vec2 g_LightTransDist = {200.0f, 250.0f};
Vec4 g_FocusPoint = {0.0f, 0.0f, 0.0f, 0.0f};

// There is no newline at the end, so the first line of a vertex shader file continues this one and
// cannot be a preprocessor directive.
static const char kVertexDeclarations[] =
    "\t\t\t\t\t\t uniform mat4 ViewMatrix;\t\t\t\t\t\t uniform mat4 ProjectionMatrix;";
static const u32 kDefineLine = 64;    // "#define " + name + "\n" and the terminator
// "#define " takes 8 characters, the name up to 54, the newline and the terminator 1 each: 64 in
// all. With a longer name snprintf would cut off the newline and the next source string would run
// into the define.
static const u32 kMaxDefineName = 54;

void Shader_CreateManager()
{
    G_ASSERT(!g_ShaderManager);
    g_ShaderManager = new GShaderManager;
}

void Shader_DestroyManager()
{
    delete g_ShaderManager;
    g_ShaderManager = nullptr;
}

static void DeleteCachedShaders(GMap<GString, GShaderEntry>& cache)
{
    GMapIterator<GString, GShaderEntry> it(cache);
    for (it.Begin(); it.current; it.Next())
    {
        if (it.current->value.shader)
            glDeleteShader(it.current->value.shader);
    }
    cache.Clear();
}

// Leaves the manager in place but empty, so programs can be requested again afterwards. GL names
// handed out earlier are no longer valid, and the uniform setters ignore them.
void Shader_ReleaseAll()
{
    G_ASSERT(g_ShaderManager);
    GShaderManager& m = *g_ShaderManager;
    // The index points to the same records as the program list, so it is emptied before the loop
    // deletes them.
    m.programIndex.clear();
    for (u32 i = 0; i < m.programs.Size(); i++)
    {
        GShaderProgram* record = m.programs[i];
        // Programs can share a shader, so the loop only detaches it; the shader itself is deleted
        // once, from its cache, after the loop. GL keeps a deleted shader alive for as long as it
        // is attached.
        if (record->vertexShader)
            glDetachShader(record->program, record->vertexShader);
        if (record->pixelShader)
            glDetachShader(record->program, record->pixelShader);
        glDeleteProgram(record->program);
        delete record;
    }
    m.programs.Free();
    DeleteCachedShaders(m.vertexShaders);
    DeleteCachedShaders(m.pixelShaders);
}

// Reads the whole file into a new terminated buffer; null when it cannot be opened.
static char* ReadSource(const char* path)
{
    FILE* file = fopen(path, "r");
    if (!file)
        return nullptr;
    fseek(file, 0, SEEK_END);
    long size = ftell(file);
    fseek(file, 0, SEEK_SET);
    if (size < 0)
        size = 0;
    char* text = new char[(size_t)size + 1];
    size_t got = fread(text, 1, (size_t)size, file);
    // Terminates at the count actually read, which in text mode can be below the file size where
    // line ends are translated. An empty file gives an empty string, not null.
    text[got] = 0;
    fclose(file);
    return text;
}

// Hands GL one string per define, then the matrix declarations (empty for a pixel shader), then
// the file's text. With two defines that is four strings, the text being sources[3]. A file that
// cannot be opened gives 0 before a GL object is created.
u32 Shader_CompileFile(u32 type, const char* path, const GArray<const char*>& defines)
{
    char* text = ReadSource(path);
    if (!text)
    {
        printf("Shader file \"%s\" cannot be opened\n", path);
        return 0;
    }
    GLuint shader = glCreateShader(type);

    u32 count = defines.Size();
    const char** sources = new const char*[count + 2];
    char* lines = new char[(size_t)count * kDefineLine + 1];
    for (u32 i = 0; i < count; i++)
    {
        G_ASSERT(strlen(defines[i]) <= kMaxDefineName);
        char* line = lines + (size_t)i * kDefineLine;
        snprintf(line, kDefineLine, "#define %s\n", defines[i]);
        sources[i] = line;
    }
    sources[count] = type == GL_VERTEX_SHADER ? kVertexDeclarations : "";
    sources[count + 1] = text;
    glShaderSource(shader, (GLsizei)(count + 2), sources, nullptr);
    // glShaderSource has copied the strings, so the buffers can go before the compile.
    delete[] lines;
    delete[] sources;
    delete[] text;
    glCompileShader(shader);

    GLint compiled = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (!compiled)
    {
        GLint length = 0;
        glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
        if (length > 0)
        {
            char* log = new char[length + 1];
            glGetShaderInfoLog(shader, length, nullptr, log);
            log[length] = 0;
            printf("%s\n", log);
            C_FatalError("-SHADER COMPILE ERROR-\n%s\n", log);
        }
    }
    return shader;
}

// The shader of key, compiled from path on first use or after a missing file.
static u32 UseShader(GMap<GString, GShaderEntry>& cache, const GString& key, u32 type, const GString& path,
                     const GArray<const char*>& defines)
{
    // A missing file leaves 0 in the entry, which is why the shader and not the entry's presence
    // decides whether to compile.
    GShaderEntry& entry = cache[key];
    if (entry.shader)
    {
        entry.count++;
        return entry.shader;
    }
    entry.shader = Shader_CompileFile(type, path.data, defines);
    entry.count = 1;
    return entry.shader;
}

static GString ShaderPath(const GString& name, const char* extension)
{
    GString path("Data/Shaders/");
    path += name;
    path += GString(extension);
    return path;
}

// glLinkProgram returns nothing, so a failed link shows only in this status; the driver's log
// supplies the fatal message.
static void CheckLink(GLuint program)
{
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked)
        return;
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    if (length > 0)
    {
        char* log = new char[length + 1];
        glGetProgramInfoLog(program, length, nullptr, log);
        log[length] = 0;
        printf("%s\n", log);
        // "PRORAM" is the system's own spelling of this message, kept as it stands.
        C_FatalError("-SHADER PRORAM LINK ERROR-\n%s\n", log);
    }
}

u32 Shader_GetProgram(const GString& vertexName, const GString& pixelName, const GArray<const char*>& defines)
{
    G_ASSERT(g_ShaderManager);
    GShaderManager& m = *g_ShaderManager;
    // The defines join the key because they change the compiled code: "Water" with L_SPOT becomes
    // "WaterL_SPOT", while the path still uses plain "Water". Their order counts too, so the same
    // defines in another order make a separate program.
    GString vertexKey(vertexName);
    GString pixelKey(pixelName);
    for (u32 i = 0; i < defines.Size(); i++)
    {
        vertexKey += GString(defines[i]);
        pixelKey += GString(defines[i]);
    }
    for (u32 i = 0; i < m.programs.Size(); i++)
    {
        GShaderProgram* record = m.programs[i];
        if (record->vertexKey == vertexKey && record->pixelKey == pixelKey)
            return record->program;
    }

    GShaderProgram* record = new GShaderProgram;
    record->vertexKey = vertexKey;
    record->pixelKey = pixelKey;
    record->vertexShader = UseShader(m.vertexShaders, vertexKey, GL_VERTEX_SHADER,
                                     ShaderPath(vertexName, ".vsh"), defines);
    record->pixelShader = UseShader(m.pixelShaders, pixelKey, GL_FRAGMENT_SHADER,
                                    ShaderPath(pixelName, ".psh"), defines);

    GLuint program = glCreateProgram();
    // A stage whose file was missing is 0, which GL would reject as a shader name, so it is left
    // out.
    if (record->vertexShader)
        glAttachShader(program, record->vertexShader);
    if (record->pixelShader)
        glAttachShader(program, record->pixelShader);
    glLinkProgram(program);
    CheckLink(program);

    record->program = program;
    m.programs.Insert(m.programs.Size(), record);
    m.programIndex[program] = record;
    return program;
}

GUniformEntry* Shader_GetUniformEntry(GShaderProgram* record, const GString& name)
{
    G_ASSERT(record);
    auto hit = record->uniforms.find(name);
    if (hit != record->uniforms.end())
        return &hit->second;
    GUniformEntry entry;
    // GL sets uniforms to zero at link time, so a zeroed cache matches the new program and a first
    // upload of 0 is rightly skipped. An initial value written in the shader source would break
    // this match.
    memset(&entry, 0, sizeof(entry));
    entry.location = glGetUniformLocation(record->program, name.data);
    return &record->uniforms.emplace(name, entry).first->second;
}

// False, with out untouched, when there is no manager or the program did not come from
// Shader_GetProgram. A name the program lacks still succeeds: its location is -1, which the
// glUniform calls ignore.
bool Shader_FindUniform(u32 program, const GString& name, GUniformEntry** out)
{
    if (!g_ShaderManager)
        return false;
    auto hit = g_ShaderManager->programIndex.find(program);
    if (hit == g_ShaderManager->programIndex.end())
        return false;
    *out = Shader_GetUniformEntry(hit->second, name);
    return true;
}

void Shader_SetUniform1i(u32 program, const GString& name, s32 value)
{
    GUniformEntry* entry;
    if (!Shader_FindUniform(program, name, &entry) || entry->value.i == value)
        return;
    glUniform1i(entry->location, value);
    entry->value.i = value;
}

// True when one of the first n floats differs from the cache (a NaN always does).
static bool Differs(const GUniformEntry* entry, const float* v, u32 n)
{
    for (u32 i = 0; i < n; i++)
    {
        if (!(entry->value.f[i] == v[i]))
            return true;
    }
    return false;
}

void Shader_SetUniform1f(u32 program, const GString& name, float value)
{
    GUniformEntry* entry;
    if (!Shader_FindUniform(program, name, &entry) || !Differs(entry, &value, 1))
        return;
    glUniform1f(entry->location, value);
    entry->value.f[0] = value;
}

// The cache entry when a vector of n floats must be uploaded, else null.
static GUniformEntry* ChangedVector(u32 program, const GString& name, const float* v, u32 n)
{
    G_ASSERT(v);
    GUniformEntry* entry;
    if (!Shader_FindUniform(program, name, &entry) || !Differs(entry, v, n))
        return nullptr;
    // The cache is updated before the upload, so a caller that gets an entry must upload v at
    // once.
    memcpy(entry->value.f, v, n * sizeof(float));
    return entry;
}

void Shader_SetUniform2fv(u32 program, const GString& name, const float* v)
{
    if (GUniformEntry* entry = ChangedVector(program, name, v, 2))
        glUniform2fv(entry->location, 1, v);
}

void Shader_SetUniform3fv(u32 program, const GString& name, const float* v)
{
    if (GUniformEntry* entry = ChangedVector(program, name, v, 3))
        glUniform3fv(entry->location, 1, v);
}

void Shader_SetUniform4fv(u32 program, const GString& name, const float* v)
{
    if (GUniformEntry* entry = ChangedVector(program, name, v, 4))
        glUniform4fv(entry->location, 1, v);
}

void Shader_SetUniformMatrix4fv(u32 program, const GString& name, const float* v, s32 count)
{
    G_ASSERT(v);
    GUniformEntry* entry;
    if (!Shader_FindUniform(program, name, &entry))
        return;
    // The cache holds just the first 16 floats. An array of matrices can differ beyond them, so a
    // count above 1 is uploaded without a comparison.
    if (count <= 1 && !Differs(entry, v, 16))
        return;
    glUniformMatrix4fv(entry->location, count, GL_FALSE, v);
    memcpy(entry->value.f, v, 16 * sizeof(float));
}

void Shader_SetWorldMatrix(u32 program)
{
    Shader_SetUniformMatrix4fv(program, "WorldMatrix", g_WorldMatrix.m, 1);
}

void Shader_SetViewMatrix(u32 program)
{
    Shader_SetUniformMatrix4fv(program, "ViewMatrix", g_ViewMatrix.m, 1);
}

void Shader_SetProjectionMatrix(u32 program)
{
    Shader_SetUniformMatrix4fv(program, "ProjectionMatrix", g_ProjectionMatrix.m, 1);
}

void Shader_SetFogParams(u32 program)
{
    Shader_SetUniform3fv(program, "FogColor", &g_FogColor.x);
    Shader_SetUniform2fv(program, "FogData", &g_FogData.x);
}

void Shader_SetLightParams(u32 program)
{
    Shader_SetUniform4fv(program, "LightPos", &g_LightPos.x);
    // Normalizes a copy and leaves the global alone; w passes through unscaled. The starting value
    // (-0.5, -0.5, 0.5, 1.0) has length 0.866 and is sent as about (-0.577, -0.577, 0.577, 1.0).
    Vec3 dir = {g_LightDir.x, g_LightDir.y, g_LightDir.z};
    dir.Normalize();
    float lightDir[4] = {dir.x, dir.y, dir.z, g_LightDir.w};
    Shader_SetUniform4fv(program, "LightDir", lightDir);
    if (GCurLight == LIGHT_AMBDIR)
        Shader_SetUniform3fv(program, "AmbientColor", &g_AmbientColor.x);
    Shader_SetUniform3fv(program, "LightColor", &g_LightColor.x);
    Shader_SetUniform2fv(program, "LightTransDist", &g_LightTransDist.x);
}

void Shader_SetShadowParams(u32 program)
{
    Shader_SetUniformMatrix4fv(program, "SMMatrix", g_ShadowMatrix.m, 1);
    // A sampler uniform takes the plain unit number, 7, and must agree with the GL_TEXTURE7
    // selected below; the same holds for 6.
    Shader_SetUniform1i(program, "ShadowMap", 7);
    glActiveTexture(GL_TEXTURE7);
    glBindTexture(GL_TEXTURE_2D, g_ShadowMapTex);
    // Clamping makes lookups beyond the shadow map read its edge instead of wrapping to the far
    // side. The setting belongs to the bound texture, so it follows the bind.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    Shader_SetUniform1i(program, "ProjMap", 6);
    // Unit 6 is still active on return, so code that binds a texture next must select its own unit
    // first.
    glActiveTexture(GL_TEXTURE6);
    glBindTexture(GL_TEXTURE_2D, g_ProjMapTex);
}

u32 Shader_UseNamedProgram(const char* name)
{
    GString shader(name);
    u32 program = Shader_GetProgram(shader, shader, GArray<const char*>());
    // Must precede the two matrix setters, which would otherwise upload to the previous program
    // while marking the values as set in this one.
    glUseProgram(program);
    Shader_SetViewMatrix(program);
    Shader_SetProjectionMatrix(program);
    return program;
}
