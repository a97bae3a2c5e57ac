// Shader registry: keys and sharing, the source each stage receives, missing
// files, fatal compile and link errors, release; the uniform cache counted at
// the GL entry points.
#include "render/GameShader.h"
#include "tests/gl/GLWindow.h"

#include <GL/glew.h>
#include <cmath>
#include <string>
#include <sys/stat.h>

namespace {

// Exercises the registry and its uniform cache with tiny shaders written to a temporary folder, so
// the outcome does not depend on the game's own shader files. SetUp swaps GLEW's function pointers
// for counting wrappers that still call the real ones; tests can therefore check both how many GL
// calls were made and what GL ended up holding. The tests also look directly into g_ShaderManager
// and index its programs from 0, so each needs to start with an empty registry. This vertex source
// leaves its two matrices undeclared because the registry adds the declarations.
const char kPlainVertex[] =
    "// position only\n"
    "void main()\n{\n    gl_Position = ProjectionMatrix * (ViewMatrix * gl_Vertex);\n}\n";
const char kPlainPixel[] = "void main()\n{\n    gl_FragColor = vec4(1.0, 0.5, 0.25, 1.0);\n}\n";
// Differs from kPlainPixel only in red; the separate file name is what gives it its own key.
const char kOtherPixel[] = "void main()\n{\n    gl_FragColor = vec4(0.0, 0.5, 0.25, 1.0);\n}\n";

// Uses every kind of uniform the setters serve; the defines must reach the source.
const char kCacheVertex[] =
    "// every uniform kind\n"
    "uniform mat4 WorldMatrix[2];\n"
    "uniform mat4 SMMatrix;\n"
    "uniform vec4 LightPos;\n"
    "uniform vec4 LightDir;\n"
    "uniform vec2 FogData;\n"
    "uniform float DetailSize;\n"
    "varying vec4 Shade;\n"
    "void main()\n{\n"
    "#ifndef NEEDED\n    undefined_name();\n#endif\n"
    "    vec4 p = SMMatrix * (WorldMatrix[0] * WorldMatrix[1] * gl_Vertex);\n"
    "    gl_Position = ProjectionMatrix * (ViewMatrix * p);\n"
    "    Shade = LightPos + LightDir * DetailSize + vec4(FogData, 0.0, 0.0);\n}\n";
// Every uniform feeds the final colour, which keeps it active; an unused one would have no
// location to set or read back.
const char kCachePixel[] =
    "uniform vec3 FogColor;\n"
    "uniform vec3 AmbientColor;\n"
    "uniform vec3 LightColor;\n"
    "uniform vec2 LightTransDist;\n"
    "uniform sampler2D ShadowMap;\n"
    "uniform sampler2D ProjMap;\n"
    "varying vec4 Shade;\n"
    "void main()\n{\n"
    "    vec4 t = texture2D(ShadowMap, Shade.xy) + texture2D(ProjMap, Shade.zw);\n"
    "    gl_FragColor = t + vec4(FogColor + AmbientColor + LightColor, LightTransDist.x + LightTransDist.y);\n}\n";

// Counts shader objects created and uniform uploads, by wrapping GLEW's entry points.
struct SGLCounts
{
    // Counts calls, not values: uploading a palette of two matrices adds 1 to m4.
    int shaders, i1, f1, v2, v3, v4, m4;
};
SGLCounts g_Counts;

// These hold the real entry points while the wrappers are installed, and are valid only after
// SetUp has saved them.
PFNGLCREATESHADERPROC g_CreateShader;
PFNGLUNIFORM1IPROC g_Uniform1i;
PFNGLUNIFORM1FPROC g_Uniform1f;
PFNGLUNIFORM2FVPROC g_Uniform2fv;
PFNGLUNIFORM3FVPROC g_Uniform3fv;
PFNGLUNIFORM4FVPROC g_Uniform4fv;
PFNGLUNIFORMMATRIX4FVPROC g_UniformMatrix4fv;

// The wrappers need GLAPIENTRY so that their calling convention matches the pointers they replace.
GLuint GLAPIENTRY CountCreateShader(GLenum type) { g_Counts.shaders++; return g_CreateShader(type); }
void GLAPIENTRY Count1i(GLint l, GLint v) { g_Counts.i1++; g_Uniform1i(l, v); }
void GLAPIENTRY Count1f(GLint l, GLfloat v) { g_Counts.f1++; g_Uniform1f(l, v); }
void GLAPIENTRY Count2fv(GLint l, GLsizei n, const GLfloat* v) { g_Counts.v2++; g_Uniform2fv(l, n, v); }
void GLAPIENTRY Count3fv(GLint l, GLsizei n, const GLfloat* v) { g_Counts.v3++; g_Uniform3fv(l, n, v); }
void GLAPIENTRY Count4fv(GLint l, GLsizei n, const GLfloat* v) { g_Counts.v4++; g_Uniform4fv(l, n, v); }
void GLAPIENTRY CountM4(GLint l, GLsizei n, GLboolean t, const GLfloat* v)
{
    g_Counts.m4++;
    g_UniformMatrix4fv(l, n, t, v);
}

class ShaderRegistry : public GLShaderTest
{
protected:
    STempFolder folder;

    void SetUp() override
    {
        // The threadsafe style starts the test binary again for a death test and runs SetUp there,
        // so the child gets its own window and GL context instead of a forked copy of the
        // parent's.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        GLShaderTest::SetUp();
        mkdir("Data", 0755);
        mkdir("Data/Shaders", 0755);
        TestFolder_WriteFile("Data/Shaders/Plain.vsh", kPlainVertex);
        TestFolder_WriteFile("Data/Shaders/Plain.psh", kPlainPixel);
        TestFolder_WriteFile("Data/Shaders/Other.psh", kOtherPixel);
        TestFolder_WriteFile("Data/Shaders/Cache.vsh", kCacheVertex);
        TestFolder_WriteFile("Data/Shaders/Cache.psh", kCachePixel);
        // GLEW's pointers must already be loaded, hence after the base SetUp. Each is saved before
        // it is replaced; the other way round, the wrapper would be saved and call itself without
        // end.
        g_CreateShader = __glewCreateShader;
        __glewCreateShader = CountCreateShader;
        g_Uniform1i = __glewUniform1i;
        __glewUniform1i = Count1i;
        g_Uniform1f = __glewUniform1f;
        __glewUniform1f = Count1f;
        g_Uniform2fv = __glewUniform2fv;
        __glewUniform2fv = Count2fv;
        g_Uniform3fv = __glewUniform3fv;
        __glewUniform3fv = Count3fv;
        g_Uniform4fv = __glewUniform4fv;
        __glewUniform4fv = Count4fv;
        g_UniformMatrix4fv = __glewUniformMatrix4fv;
        __glewUniformMatrix4fv = CountM4;
        // The counters are global and would otherwise carry over the previous test's totals.
        g_Counts = {};
    }

    void TearDown() override
    {
        // The real pointers go back so that the next SetUp saves them and not the wrappers.
        __glewCreateShader = g_CreateShader;
        __glewUniform1i = g_Uniform1i;
        __glewUniform1f = g_Uniform1f;
        __glewUniform2fv = g_Uniform2fv;
        __glewUniform3fv = g_Uniform3fv;
        __glewUniform4fv = g_Uniform4fv;
        __glewUniformMatrix4fv = g_UniformMatrix4fv;
        GLShaderTest::TearDown();
    }

    // The key is the shader name followed by the define names, such as "PlainA". Returns null for
    // an unknown key, otherwise a pointer into the manager's own map, to be used before anything
    // is released.
    static GShaderEntry* VertexEntry(const char* key)
    {
        auto* node = g_ShaderManager->vertexShaders.Find(GString(key));
        return node ? &node->value : nullptr;
    }

    static std::string SourceOf(GLuint shader)
    {
        GLint length = 0;
        // GL's length includes the terminating null and is 0 for a shader with no source. Source
        // "abc" reports 4, and the resize below trims the text back to 3.
        glGetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &length);
        std::string text(length, '\0');
        glGetShaderSource(shader, length, nullptr, &text[0]);
        text.resize(length > 0 ? length - 1 : 0);
        return text;
    }

    // The Cache program, current, with its one required define.
    static u32 UseCacheProgram()
    {
        // Without NEEDED the vertex source calls an undefined function, and the compile error
        // would end the process. The program is made current because the glUniform calls act on
        // the current program.
        u32 program = Shader_GetProgram("Cache", "Cache", GLWindow_Defines({"NEEDED"}));
        glUseProgram(program);
        return program;
    }

    static void ReadUniform(u32 program, const char* name, float* out)
    {
        // Reads GL's own copy, not the cache's. The caller's buffer must hold the whole uniform:
        // 16 floats for a mat4, 3 for a vec3.
        glGetUniformfv(program, glGetUniformLocation(program, name), out);
    }
};

TEST_F(ShaderRegistry, TheSameRequestReturnsTheSameProgramAndCompilesNothing)
{
    u32 first = Shader_GetProgram("Plain", "Plain", GLWindow_Defines({"A"}));
    EXPECT_EQ(g_Counts.shaders, 2);
    u32 second = Shader_GetProgram("Plain", "Plain", GLWindow_Defines({"A"}));
    EXPECT_EQ(second, first);
    EXPECT_EQ(g_Counts.shaders, 2);
    EXPECT_EQ(g_ShaderManager->programs.Size(), 1u);
    // The count follows programs, not requests: the repeated request found the finished program
    // and took no further hold on its vertex shader.
    EXPECT_EQ(VertexEntry("PlainA")->count, 1);
}

TEST_F(ShaderRegistry, ProgramsShareAVertexShaderOfTheSameKey)
{
    u32 a = Shader_GetProgram("Plain", "Plain", GArray<const char*>());
    u32 b = Shader_GetProgram("Plain", "Other", GArray<const char*>());
    EXPECT_NE(a, b);
    // One shared vertex shader plus two pixel shaders.
    EXPECT_EQ(g_Counts.shaders, 3);
    ASSERT_NE(VertexEntry("Plain"), nullptr);
    EXPECT_EQ(VertexEntry("Plain")->count, 2);
    EXPECT_EQ(g_ShaderManager->programIndex.size(), 2u);
}

TEST_F(ShaderRegistry, DefinesInAnotherOrderMakeNewKeys)
{
    u32 ab = Shader_GetProgram("Plain", "Plain", GLWindow_Defines({"A", "B"}));
    u32 ba = Shader_GetProgram("Plain", "Plain", GLWindow_Defines({"B", "A"}));
    EXPECT_NE(ab, ba);
    // Nothing is shared between the two orders, so each compiles its own pair.
    EXPECT_EQ(g_Counts.shaders, 4);
    EXPECT_NE(VertexEntry("PlainAB"), nullptr);
    EXPECT_NE(VertexEntry("PlainBA"), nullptr);
    // Programs are kept in the order they were made, so index 1 is the B, A request.
    EXPECT_EQ(g_ShaderManager->programs[1]->pixelKey, GString("PlainBA"));
}

TEST_F(ShaderRegistry, EachStageReceivesTheDefinesThenItsDeclarationsThenItsText)
{
    Shader_GetProgram("Plain", "Plain", GLWindow_Defines({"FIRST", "SECOND"}));
    const GShaderProgram* record = g_ShaderManager->programs[0];
    std::string defines = "#define FIRST\n#define SECOND\n";
    // The declarations end without a newline, so the file's first line continues theirs. A comment
    // may stand there, but a # directive must begin its own line; the vertex sources in these
    // tests therefore open with a comment.
    EXPECT_EQ(SourceOf(record->vertexShader),
              defines + "\t\t\t\t\t\t uniform mat4 ViewMatrix;\t\t\t\t\t\t uniform mat4 ProjectionMatrix;" + kPlainVertex);
    // The pixel stage gets the defines but no matrix declarations.
    EXPECT_EQ(SourceOf(record->pixelShader), defines + kPlainPixel);
}

TEST_F(ShaderRegistry, ADefineNameOfFiftyFourCharactersFits)
{
    // The line built from it has 8 + 54 + 1 = 63 characters, counting "#define " and the newline,
    // or 64 with a terminator.
    std::string longest(54, 'D');
    Shader_GetProgram("Plain", "Plain", GLWindow_Defines({longest.c_str()}));
    EXPECT_EQ(SourceOf(g_ShaderManager->programs[0]->pixelShader), "#define " + longest + "\n" + kPlainPixel);
}

TEST_F(ShaderRegistry, ALongerDefineNameStops)
{
    std::string tooLong(55, 'D');
    // One character past the limit. The pattern is matched against stderr, so the failure message
    // has to contain the name kMaxDefineName.
    EXPECT_DEATH(Shader_GetProgram("Plain", "Plain", GLWindow_Defines({tooLong.c_str()})), "kMaxDefineName");
}

TEST_F(ShaderRegistry, AMissingFileIsNamedAndTriedAgainLater)
{
    testing::internal::CaptureStdout();
    u32 program = Shader_GetProgram("Late", "Plain", GArray<const char*>());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Shader file \"Data/Shaders/Late.vsh\" cannot be opened\n");
    EXPECT_NE(program, 0u);
    ASSERT_NE(VertexEntry("Late"), nullptr);
    // The failed load leaves an entry with shader 0, which marks it as still to be loaded.
    EXPECT_EQ(VertexEntry("Late")->shader, 0u);
    GLint attached = 0;
    glGetProgramiv(program, GL_ATTACHED_SHADERS, &attached);
    EXPECT_EQ(attached, 1);

    TestFolder_WriteFile("Data/Shaders/Late.vsh", kPlainVertex);
    // Another pixel shader makes a new program key, so the registry has to look up the vertex
    // shader again and finds the file this time.
    Shader_GetProgram("Late", "Other", GArray<const char*>());
    EXPECT_NE(VertexEntry("Late")->shader, 0u);
    // Two programs asked for this shader, but the first got none and is not counted.
    EXPECT_EQ(VertexEntry("Late")->count, 1);
}

TEST_F(ShaderRegistry, ACompileErrorIsFatal)
{
    TestFolder_WriteFile("Data/Shaders/Broken.psh", "void main()\n{\n    gl_FragColor = missing;\n}\n");
    // The call runs in a child process, which must exit with code 222; the pattern checks that the
    // compiler's log, naming the undeclared identifier, reached stderr.
    EXPECT_EXIT(Shader_GetProgram("Plain", "Broken", GArray<const char*>()), ::testing::ExitedWithCode(222),
                "-SHADER COMPILE ERROR-\n.*missing");
}

TEST_F(ShaderRegistry, ALinkErrorIsFatal)
{
    // Each stage compiles alone; only linking sees that V is a vec3 in one and a vec4 in the
    // other, so this reaches the link error and not the compile error.
    TestFolder_WriteFile("Data/Shaders/Vary.vsh", "// vec3\nvarying vec3 V;\nvoid main()\n{\n    V = gl_Vertex.xyz;\n"
                                                  "    gl_Position = gl_Vertex;\n}\n");
    TestFolder_WriteFile("Data/Shaders/Vary.psh", "varying vec4 V;\nvoid main()\n{\n    gl_FragColor = V;\n}\n");
    EXPECT_EXIT(Shader_GetProgram("Vary", "Vary", GArray<const char*>()), ::testing::ExitedWithCode(222),
                "-SHADER PRORAM LINK ERROR-\n");
}

TEST_F(ShaderRegistry, ReleaseAllDeletesEveryProgramAndShader)
{
    u32 a = Shader_GetProgram("Plain", "Plain", GArray<const char*>());
    u32 b = Shader_GetProgram("Plain", "Other", GLWindow_Defines({"X"}));
    // The ids are copied first because the records that hold them are gone after the release.
    GLuint shaders[3] = {g_ShaderManager->programs[0]->vertexShader, g_ShaderManager->programs[0]->pixelShader,
                         g_ShaderManager->programs[1]->pixelShader};
    Shader_ReleaseAll();
    EXPECT_FALSE(glIsProgram(a));
    EXPECT_FALSE(glIsProgram(b));
    // GL keeps a deleted shader alive while it is attached to a program, so these turn false only
    // once the programs have let go of them too.
    for (GLuint s : shaders)
        EXPECT_FALSE(glIsShader(s));
    EXPECT_EQ(g_ShaderManager->programs.Size(), 0u);
    EXPECT_TRUE(g_ShaderManager->programIndex.empty());
    GUniformEntry* entry;
    EXPECT_FALSE(Shader_FindUniform(a, "ViewMatrix", &entry));
}

TEST_F(ShaderRegistry, AnUnchangedValueMakesNoGLCall)
{
    u32 program = UseCacheProgram();
    const float zeros[4] = {0, 0, 0, 0};
    const float fog[3] = {0.25f, 0.5f, 0.75f};
    // The cached value starts at zero, like GL's own, so setting zeros on a new program already
    // counts as unchanged.
    Shader_SetUniform3fv(program, "FogColor", zeros);
    EXPECT_EQ(g_Counts.v3, 0) << "GL starts uniforms at 0";
    Shader_SetUniform3fv(program, "FogColor", fog);
    Shader_SetUniform3fv(program, "FogColor", fog);
    EXPECT_EQ(g_Counts.v3, 1);
    float got[3];
    ReadUniform(program, "FogColor", got);
    EXPECT_EQ(got[2], 0.75f);

    const float changed[3] = {0.25f, 0.5f, 0.8f};
    Shader_SetUniform3fv(program, "FogColor", changed);
    EXPECT_EQ(g_Counts.v3, 2) << "one changed component uploads";

    // NaN is unequal even to itself, so the second identical call uploads again. This pins the
    // cache to comparing floats; comparing bytes would give a count of 1.
    const float nan[2] = {NAN, 1.0f};
    Shader_SetUniform2fv(program, "FogData", nan);
    Shader_SetUniform2fv(program, "FogData", nan);
    EXPECT_EQ(g_Counts.v2, 2) << "a NaN always differs";

    Shader_SetUniform1i(program, "ShadowMap", 0);
    Shader_SetUniform1i(program, "ShadowMap", 3);
    Shader_SetUniform1i(program, "ShadowMap", 3);
    // Only the step from 0 to 3 uploads: the first 0 matches the starting value and the second 3
    // matches the cache.
    EXPECT_EQ(g_Counts.i1, 1);

    Shader_SetUniform1f(program, "DetailSize", 0.0f);
    Shader_SetUniform1f(program, "DetailSize", 12.5f);
    Shader_SetUniform1f(program, "DetailSize", 12.5f);
    EXPECT_EQ(g_Counts.f1, 1);
    ReadUniform(program, "DetailSize", got);
    EXPECT_EQ(got[0], 12.5f);
}

TEST_F(ShaderRegistry, MatricesUploadOnChangeAndPalettesAlways)
{
    u32 program = UseCacheProgram();
    Mat4 identity = Mat4_Identity();
    Shader_SetUniformMatrix4fv(program, "SMMatrix", identity.m, 1);
    Shader_SetUniformMatrix4fv(program, "SMMatrix", identity.m, 1);
    EXPECT_EQ(g_Counts.m4, 1);

    Mat4 palette[2] = {identity, identity};
    // With a count above 1 the setter uploads without comparing, so two equal calls take the total
    // from 1 to 3.
    Shader_SetUniformMatrix4fv(program, "WorldMatrix", palette[0].m, 2);
    Shader_SetUniformMatrix4fv(program, "WorldMatrix", palette[0].m, 2);
    EXPECT_EQ(g_Counts.m4, 3);
    float got[16];
    // Reading the second element shows that the whole array was sent, not just its first matrix.
    glGetUniformfv(program, glGetUniformLocation(program, "WorldMatrix[1]"), got);
    EXPECT_EQ(got[15], 1.0f);
}

TEST_F(ShaderRegistry, SettersIgnoreProgramsMadeElsewhere)
{
    // Made directly through GL, so the registry has no record of it. It need not be current,
    // because the setters are expected to return before any GL call.
    GLuint foreign = glCreateProgram();
    const float v[4] = {1, 2, 3, 4};
    Shader_SetUniform4fv(foreign, "LightPos", v);
    Shader_SetUniform1i(foreign, "ShadowMap", 2);
    Shader_SetUniform1f(foreign, "DetailSize", 2.0f);
    Shader_SetViewMatrix(foreign);
    EXPECT_EQ(g_Counts.v4 + g_Counts.i1 + g_Counts.f1 + g_Counts.m4, 0);
    GUniformEntry* entry = nullptr;
    EXPECT_FALSE(Shader_FindUniform(foreign, "LightPos", &entry));
    glDeleteProgram(foreign);
}

TEST_F(ShaderRegistry, LightParamsNormaliseTheDirectionAndSkipAmbientForSpotLights)
{
    u32 program = UseCacheProgram();
    const Vec4 savedDir = g_LightDir;
    // The xyz part has length 5, so it becomes 0, 0.6, 0.8. The fourth component takes no part in
    // the length and passes through as 0.5.
    g_LightDir = {0, 3, 4, 0.5f};
    Shader_SetLightParams(program);
    float dir[4];
    ReadUniform(program, "LightDir", dir);
    EXPECT_FLOAT_EQ(dir[1], 0.6f);
    EXPECT_FLOAT_EQ(dir[2], 0.8f);
    EXPECT_EQ(dir[3], 0.5f);
    EXPECT_EQ(g_LightDir.y, 3.0f) << "the shared value itself is kept";
    EXPECT_EQ(g_Counts.v3, 2);  // AmbientColor and LightColor

    const Vec3 savedAmbient = g_AmbientColor;
    g_AmbientColor = {0.9f, 0.9f, 0.9f};
    GCurLight = LIGHT_SPOT;
    Shader_SetLightParams(program);
    // Still 2: ambient is skipped for a spot light, and LightColor has not changed, so the cache
    // holds it back.
    EXPECT_EQ(g_Counts.v3, 2);
    float ambient[3];
    ReadUniform(program, "AmbientColor", ambient);
    EXPECT_FLOAT_EQ(ambient[0], savedAmbient.x);
    GUniformEntry* entry;
    ASSERT_TRUE(Shader_FindUniform(program, "AmbientColor", &entry));
    // The cache must keep the old colour as well; if it took the new one, a later call with that
    // colour would be skipped and GL would stay out of date.
    EXPECT_EQ(entry->value.f[0], savedAmbient.x);

    GCurLight = LIGHT_AMBDIR;
    g_AmbientColor = savedAmbient;
    g_LightDir = savedDir;
}

TEST_F(ShaderRegistry, SharedValuesReachTheProgram)
{
    u32 program = UseCacheProgram();
    Shader_SetFogParams(program);
    float fog[3], data[2];
    ReadUniform(program, "FogColor", fog);
    ReadUniform(program, "FogData", data);
    // Nothing here sets the fog, so these numbers hold only while the shared fog values are what
    // the test expects at its start.
    EXPECT_FLOAT_EQ(fog[1], 0.3f);
    EXPECT_EQ(data[0], 2000.0f);

    g_ViewMatrix = Mat4_Translation({1, 2, 3});
    Shader_SetViewMatrix(program);
    float view[16];
    ReadUniform(program, "ViewMatrix", view);
    // Matrices are stored by column, so the translation sits at indices 12 to 14 and its y, 2, is
    // at 13.
    EXPECT_EQ(view[13], 2.0f);
}

TEST_F(ShaderRegistry, ShadowParamsLeaveUnitSixActiveWithTheProjectedMap)
{
    u32 program = UseCacheProgram();
    GLuint textures[2];
    glGenTextures(2, textures);
    g_ShadowMapTex = textures[0];
    g_ProjMapTex = textures[1];
    Shader_SetShadowParams(program);

    GLint active = 0, bound = 0, wrap = 0, sampler = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    // The binding query answers for the active unit, so unit 6 is read first, before the switch to
    // unit 7 below.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(active, GL_TEXTURE6);
    EXPECT_EQ(bound, (GLint)textures[1]);
    glActiveTexture(GL_TEXTURE7);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrap);
    EXPECT_EQ(bound, (GLint)textures[0]);
    EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
    glGetUniformiv(program, glGetUniformLocation(program, "ShadowMap"), &sampler);
    // A sampler uniform holds the unit number, not the texture id.
    EXPECT_EQ(sampler, 7);
    glGetUniformiv(program, glGetUniformLocation(program, "ProjMap"), &sampler);
    EXPECT_EQ(sampler, 6);

    // Unit 7 is still active here, so it is cleared first, then unit 6; unit 0 is made active
    // again for code that binds without choosing a unit.
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE6);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glDeleteTextures(2, textures);
    g_ShadowMapTex = 0;
    g_ProjMapTex = 0;
}

}  // namespace
