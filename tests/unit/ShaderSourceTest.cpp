// The lit shaders share one shadow lookup: the same ShadowLit function, letter for letter, in
// the terrain, mesh and bark pixel shaders and in the tree vertex shader, whose lookup at the
// corners of the small needle cards the needle shader takes (the registry compiles each file
// alone, so the function is repeated instead of included); the two tree pixel shaders share
// their dither and fades.
#include <gtest/gtest.h>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string Source(const std::string& name)
{
    std::ifstream f(std::string(SKELVARN_SOURCE_DIR) + "/Data/Shaders/" + name);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The function that begins with head, up to its closing brace at the start of a line.
std::string Function(const std::string& text, const std::string& head)
{
    size_t at = text.find(head);
    if (at == std::string::npos)
        return "";
    size_t end = text.find("\n}\n", at);
    return end == std::string::npos ? "" : text.substr(at, end + 3 - at);
}

TEST(ShaderSource, TheLitShadersShareOneShadowLookup)
{
    std::string terrain = Function(Source("Terrain.psh"), "float ShadowLit(");
    ASSERT_FALSE(terrain.empty());
    EXPECT_NE(terrain.find("shadow2D(ShadowMap"), std::string::npos);
    for (const char* name : {"Mesh.psh", "TreeBark.psh", "Tree.vsh"})
    {
        std::string text = Source(name);
        EXPECT_EQ(Function(text, "float ShadowLit("), terrain) << name;
        EXPECT_EQ(text.find("ShadowFactor"), std::string::npos) << name << " keeps a lookup of its own";
    }
    std::string needles = Source("TreeNeedles.psh");
    EXPECT_EQ(needles.find("ShadowMap"), std::string::npos) << "the needles keep a lookup of their own";
    EXPECT_NE(needles.find("VertexLit"), std::string::npos);
}

TEST(ShaderSource, TheTreeShadersShareTheirDitherAndFades)
{
    std::string bark = Source("TreeBark.psh"), needles = Source("TreeNeedles.psh");
    for (const char* head : {"float Bayer2(", "float Dither()", "void ClearViewToFocus(", "float FadeBeforeCut("})
    {
        ASSERT_FALSE(Function(bark, head).empty()) << head;
        EXPECT_EQ(Function(bark, head), Function(needles, head)) << head;
    }
}

}  // namespace
