// Mesh render client's shader parameters: each sampler set to its slot through
// the registry, names the program lacks skipped, camera, clip, fog and light values.
#include "render/GameRender.h"
#include "render/GameMesh.h"
#include "render/GameShader.h"
#include "render/Camera.h"
#include "tests/gl/GLWindow.h"

#include <GL/glew.h>
#include <cstdio>
#include <string>
#include <sys/stat.h>

namespace {

// Both shaders feed every uniform into their output, because a linker may drop an unused one and
// its value could then not be read back. ProjectionMatrix and ViewMatrix are not declared here and
// have to come from the shader registry.
const char kVertex[] =
    "// camera and clip values\n"
    "uniform vec3 CameraPos;\n"
    "uniform vec4 ClipPlane;\n"
    "varying vec4 Shade;\n"
    "void main()\n{\n"
    "    Shade = vec4(CameraPos, 1.0) + ClipPlane;\n"
    "    gl_Position = ProjectionMatrix * (ViewMatrix * gl_Vertex);\n}\n";
const char kPixel[] =
    "uniform sampler2D Texture;\n"
    "uniform sampler2D DetailMap;\n"
    "uniform vec3 FogColor;\n"
    "uniform vec2 FogData;\n"
    "uniform vec3 LightColor;\n"
    "varying vec4 Shade;\n"
    "void main()\n{\n"
    "    vec4 t = texture2D(Texture, Shade.xy) + texture2D(DetailMap, Shade.zw);\n"
    "    gl_FragColor = t + vec4(FogColor, FogData.x) + vec4(LightColor, 0.0) * FogData.y;\n}\n";

void AddSlot(GMeshPart& part, const char* name)
{
    // The slot starts zeroed, so it has a name but no texture, and a name too long for the field
    // is cut. Slots are appended, so the order of calls decides the texture units.
    GTextureSlot slot = {};
    snprintf(slot.Name, sizeof(slot.Name), "%s", name);
    part.Textures.Insert(part.Textures.Size(), slot);
}

class MeshClientGL : public GLShaderTest
{
protected:
    STempFolder folder;
    GMesh mesh;
    u32 program = 0;

    void SetUp() override
    {
        GLShaderTest::SetUp();
        mkdir("Data", 0755);
        mkdir("Data/Shaders", 0755);
        // Both sources must be on disk before the registry is asked for the program.
        TestFolder_WriteFile("Data/Shaders/ClientProbe.vsh", kVertex);
        TestFolder_WriteFile("Data/Shaders/ClientProbe.psh", kPixel);
        GArray<const char*> defines;
        program = Shader_GetProgram("ClientProbe", "ClientProbe", defines);
        // glUniform calls write to the program in use, so it has to be current before
        // SetShaderParams runs.
        glUseProgram(program);

        GMeshPart first, second;
        AddSlot(first, "DetailMap");
        AddSlot(first, "Texture");
        // The shaders have no sampler of this name. It must be passed over without a GL error.
        AddSlot(first, "Missing");
        AddSlot(second, "Texture");
        mesh.Parts.Insert(0, first);
        mesh.Parts.Insert(1, second);
    }

    GLint Int(const char* name)
    {
        // No slot is -1, so a value that was never read cannot look like a unit.
        GLint v = -1;
        glGetUniformiv(program, glGetUniformLocation(program, name), &v);
        return v;
    }

    void ExpectFloats(const char* name, const float* want, int n)
    {
        float v[4] = {};
        glGetUniformfv(program, glGetUniformLocation(program, name), v);
        for (int i = 0; i < n; i++)
            EXPECT_FLOAT_EQ(v[i], want[i]) << name << " " << i;
    }
};

TEST_F(MeshClientGL, SamplersTakeTheirSlotAndSharedValuesAreUploaded)
{
    SMeshClient c;
    c.Mesh = &mesh;
    SCameraState saved;
    Cam_GetState(saved);
    // The shared values are process-wide: later tests see the defaults again.
    const Vec4 savedClip = g_ClipPlane;
    const Vec3 savedFog = g_FogColor, savedLight = g_LightColor;
    const Vec2 savedFogData = g_FogData;
    g_Camera.Position = {1, 2, 3};
    g_ClipPlane = {0, 0, 1, -4};
    g_FogColor = {0.5f, 0.25f, 0.125f};
    g_FogData = {300, 2};
    g_LightColor = {0.9f, 0.8f, 0.7f};

    c.SetShaderParams(0, program);
    // A sampler's value is its slot's index in the part: DetailMap was added first and gets 0,
    // Texture second and gets 1, whatever order the shader declares them in.
    EXPECT_EQ(Int("DetailMap"), 0);
    EXPECT_EQ(Int("Texture"), 1);
    // Each comparison reads the global's floats in a row from its x member.
    ExpectFloats("CameraPos", &g_Camera.Position.x, 3);
    ExpectFloats("ClipPlane", &g_ClipPlane.x, 4);
    ExpectFloats("FogColor", &g_FogColor.x, 3);
    ExpectFloats("FogData", &g_FogData.x, 2);
    ExpectFloats("LightColor", &g_LightColor.x, 3);

    c.SetShaderParams(1, program);  // the other part's only slot is unit 0
    // Texture moves from unit 1 to 0 in the same program, so the samplers have to be set for each
    // part and not once per program.
    EXPECT_EQ(Int("Texture"), 0);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    Cam_SetState(saved);
    g_ClipPlane = savedClip;
    g_FogColor = savedFog;
    g_FogData = savedFogData;
    g_LightColor = savedLight;
}

}  // namespace
