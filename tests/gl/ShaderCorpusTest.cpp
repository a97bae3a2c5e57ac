// Shader corpus: every program the game asks for compiles and links from the
// repository's Data/Shaders with both source files present, and the uniforms
// it is driven with are active. Add a row for every new program or define set.
#include "render/GameShader.h"
#include "tests/gl/GLWindow.h"

#include <GL/glew.h>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Checks the real shader files through the same call the game uses, Shader_GetProgram. The
// parameterised test runs once for each row of kCorpus: it looks for the two source files, builds
// the program with stdout captured, then asks GL for the link status, the attached stages and each
// uniform's location. File paths are relative, so the fixture's folder member has to be in place
// before the test body runs.
struct SShaderRow
{
    const char* vertex;                  // vertex shader name
    const char* pixel;                   // pixel shader name
    std::vector<const char*> defines;    // in the order the caller passes them
    // A uniform that is declared but never affects the output is dropped by the linker and gets
    // location -1, so listing one here fails the row.
    std::vector<const char*> uniforms;   // names the callers set, all active
};

const SShaderRow kCorpus[] = {
    {"GUI", "GUI", {}, {"ViewMatrix", "ProjectionMatrix", "Texture"}},
    {"ColorOnly", "ColorOnly", {}, {"ViewMatrix", "ProjectionMatrix"}},
    {"FSQuad", "FSQuad", {}, {"FSTex"}},
    {"ParticleSprite", "ParticleSprite", {}, {"WorldMatrix", "ViewMatrix", "ProjectionMatrix", "Texture"}},
    {"Tree", "TreeBark", {"L_AMBDIR"}, {"WorldMatrix", "ViewMatrix", "ProjectionMatrix", "SMMatrix", "Texture",
                                        "ShadowMap", "LightDir", "LightColor", "AmbientColor", "CameraPos",
                                        "FogColor", "FogData"}},
    {"Tree", "TreeNeedles", {"L_AMBDIR"}, {"WorldMatrix", "ViewMatrix", "ProjectionMatrix", "SMMatrix", "Texture",
                                           "ShadowMap", "LightDir", "LightColor", "AmbientColor", "CameraPos",
                                           "FogColor", "FogData"}},
    {"Mesh", "Mesh", {"L_AMBDIR"}, {"WorldMatrix", "ViewMatrix", "ProjectionMatrix", "SMMatrix", "Texture",
                                    "ShadowMap", "LightDir", "LightColor", "AmbientColor", "CameraPos", "FogColor",
                                    "FogData"}},
    {"Mesh", "Mesh", {"L_AMBDIR", "SKINNING"}, {"WorldMatrix", "ViewMatrix", "ProjectionMatrix", "SMMatrix",
                                                "Texture", "ShadowMap", "LightDir", "LightColor", "AmbientColor",
                                                "CameraPos", "FogColor", "FogData"}},
    {"RenderShadow", "RenderShadow", {}, {"WorldMatrix", "ViewMatrix", "ProjectionMatrix"}},
    {"RenderShadow", "RenderShadow", {"SKINNING"}, {"WorldMatrix", "ViewMatrix", "ProjectionMatrix"}},
    {"Terrain", "Terrain", {"L_AMBDIR"}, {"WorldMatrix", "ViewMatrix", "ProjectionMatrix", "SMMatrix", "ClipPlane",
                                          "NormalMap", "DetailMap", "DetailMapN", "DetailMap2", "DetailMap2N",
                                          "ShadowMap", "Extents", "DetailSize", "CameraPos", "LightDir", "LightColor",
                                          "AmbientColor", "FogColor", "FogData"}},
};

// GoogleTest finds this by argument type when it reports a row; without it a failure shows the raw
// bytes of the struct.
void PrintTo(const SShaderRow& row, std::ostream* os)
{
    *os << row.vertex << " / " << row.pixel;
}

// Test names must be unique and hold only letters, digits and underscores. The defines keep rows
// with equal shader names apart: the skinned mesh row becomes Mesh_Mesh_L_AMBDIR_SKINNING.
std::string RowName(const ::testing::TestParamInfo<SShaderRow>& info)
{
    std::string name = std::string(info.param.vertex) + "_" + info.param.pixel;
    for (const char* d : info.param.defines)
        name += std::string("_") + d;
    return name;
}

bool FileExists(const std::string& path)
{
    FILE* f = fopen(path.c_str(), "r");
    if (f)
        fclose(f);
    return f != nullptr;
}

class ShaderCorpus : public GLShaderTest, public ::testing::WithParamInterface<SShaderRow>
{
protected:
    SFolderGuard folder{SKELVARN_SOURCE_DIR};
};

TEST_P(ShaderCorpus, CompilesAndLinksWithItsUniformsActive)
{
    const SShaderRow& row = GetParam();
    // A missing stage would link on Mesa and silently run fixed-function.
    ASSERT_TRUE(FileExists(std::string("Data/Shaders/") + row.vertex + ".vsh")) << row.vertex;
    ASSERT_TRUE(FileExists(std::string("Data/Shaders/") + row.pixel + ".psh")) << row.pixel;

    // Inserting at Size() appends, so the defines keep the row's order, which is part of the
    // registry's key.
    GArray<const char*> defines;
    for (const char* d : row.defines)
        defines.Insert(defines.Size(), d);
    // Anything printed while the program is built fails the row, such as the registry's message
    // about a file it cannot open.
    testing::internal::CaptureStdout();
    u32 program = Shader_GetProgram(row.vertex, row.pixel, defines);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    // Stops here on 0, because the queries below need a real program object.
    ASSERT_NE(program, 0u);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    EXPECT_TRUE(linked);
    GLint shaders = 0;
    glGetProgramiv(program, GL_ATTACHED_SHADERS, &shaders);
    // Counts stages still attached after linking, so the registry must not detach them.
    EXPECT_EQ(shaders, 2);
    for (const char* name : row.uniforms)
        EXPECT_NE(glGetUniformLocation(program, name), -1) << name << " is not active";
}

INSTANTIATE_TEST_SUITE_P(Shader, ShaderCorpus, ::testing::ValuesIn(kCorpus), RowName);

}  // namespace
