// Render targets: the configurations the game uses are complete, Create leaves
// nothing bound, and the stack restores binding, viewport and draw buffer.
#include "render/GameRT.h"
#include "tests/gl/GLWindow.h"

#include <GL/glew.h>
#include <vector>

namespace {

// Creates render targets of several shapes and checks them against what GL itself reports. Begin
// puts a target on top of the GLastFBOs stack and binds it; End takes it off and binds the one
// below, or the window when none is left. ExpectBoundTarget and ExpectWindowBound describe those
// two outcomes and are used after each step. The last tests run wrong uses in a child process,
// since these end the program.
GLint GetInt(GLenum what)
{
    GLint v = 0;
    glGetIntegerv(what, &v);
    return v;
}

// Leaves texture binding 0 behind instead of restoring the old one, so a test of the current
// binding must come before this is called. A level that was never allocated has width 0.
GLint TexLevelParam(GLuint texture, GLint level, GLenum what)
{
    GLint v = 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, what, &v);
    glBindTexture(GL_TEXTURE_2D, 0);
    return v;
}

GLint TexParam(GLuint texture, GLenum what)
{
    GLint v = 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexParameteriv(GL_TEXTURE_2D, what, &v);
    glBindTexture(GL_TEXTURE_2D, 0);
    return v;
}

// What is bound now: framebuffer, viewport and draw and read buffers.
struct SBinding
{
    GLint frameBuffer;
    GLint viewport[4];
    GLint drawBuffer;
    GLint readBuffer;
};

// Takes a snapshot in one go, so that the checks that follow all look at the same moment.
SBinding Bound()
{
    SBinding b;
    b.frameBuffer = GetInt(GL_FRAMEBUFFER_BINDING);
    glGetIntegerv(GL_VIEWPORT, b.viewport);
    b.drawBuffer = GetInt(GL_DRAW_BUFFER);
    b.readBuffer = GetInt(GL_READ_BUFFER);
    return b;
}

void ExpectBoundTarget(const GRenderTarget& rt)
{
    SBinding b = Bound();
    EXPECT_EQ(b.frameBuffer, (GLint)rt.FrameBuffer);
    EXPECT_EQ(b.viewport[0], 0);
    EXPECT_EQ(b.viewport[1], 0);
    EXPECT_EQ(b.viewport[2], rt.Width);
    EXPECT_EQ(b.viewport[3], rt.Height);
    // A depth-only target has no colour attachment, so both buffers must be GL_NONE.
    GLint colour = rt.ColorTexture ? GL_COLOR_ATTACHMENT0 : GL_NONE;
    EXPECT_EQ(b.drawBuffer, colour);
    EXPECT_EQ(b.readBuffer, colour);
    EXPECT_EQ(GLastFBOs.Top(), &rt);
}

void ExpectWindowBound()
{
    SBinding b = Bound();
    EXPECT_EQ(b.frameBuffer, 0);
    EXPECT_EQ(b.viewport[2], 1024);
    EXPECT_EQ(b.viewport[3], 576);
    EXPECT_EQ(b.drawBuffer, GL_BACK);
    EXPECT_EQ(b.readBuffer, GL_BACK);
    // The window counts as bound only when no target is left on the stack.
    EXPECT_EQ(GLastFBOs.count, 0u);
}

struct SRTConfig
{
    const char* name;
    s32 width, height, depthRequired, depthAsTexture, depthFormat, colorRequired, mips;
    GLint depthType;  // the depth texture's component type, 0 without one
};

// The rows cover colour with a depth texture, colour alone, depth alone, and colour with a depth
// render buffer. The overlay has a depth format as well, but without depth it has no effect on the
// checks.
const SRTConfig kConfigs[] = {
    {"scene", 1024, 576, 1, 1, 11, 1, 1, GL_UNSIGNED_NORMALIZED},
    {"overlay", 1024, 576, 0, 0, 11, 1, 0, 0},
    {"depth_only", 512, 256, 1, 1, 12, 0, 0, GL_UNSIGNED_NORMALIZED},
    {"depth_render_buffer", 300, 200, 1, 0, 11, 1, 0, 0},
};

// Lets the test framework print the row's name instead of its raw bytes; it is found because it
// shares the struct's namespace.
void PrintTo(const SRTConfig& config, std::ostream* os)
{
    *os << config.name;
}

class RenderTargetConfig : public GLWindowTest, public ::testing::WithParamInterface<SRTConfig>
{
};

TEST_P(RenderTargetConfig, IsCompleteAndLeavesNothingBound)
{
    const SRTConfig& c = GetParam();
    GRenderTarget rt;
    rt.Create(c.width, c.height, c.depthRequired, c.depthAsTexture, c.depthFormat, c.colorRequired, c.mips);

    // Checked straight after Create, before the helpers below bind and unbind textures themselves.
    ExpectWindowBound();
    EXPECT_EQ(GetInt(GL_TEXTURE_BINDING_2D), 0);
    EXPECT_EQ(GetInt(GL_RENDERBUFFER_BINDING), 0);
    EXPECT_EQ(rt.Width, c.width);
    EXPECT_EQ(rt.Height, c.height);
    EXPECT_NE(rt.FrameBuffer, 0u);
    EXPECT_EQ(rt.ColorTexture != 0, c.colorRequired != 0);
    EXPECT_EQ(rt.DepthTexture != 0, c.depthRequired && c.depthAsTexture);
    // Depth lives in a texture or a render buffer, not in both.
    EXPECT_EQ(rt.DepthBuffer != 0, c.depthRequired && !c.depthAsTexture);

    if (rt.ColorTexture)
    {
        EXPECT_EQ(TexLevelParam(rt.ColorTexture, 0, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA8);
        EXPECT_EQ(TexLevelParam(rt.ColorTexture, 0, GL_TEXTURE_WIDTH), c.width);
        EXPECT_EQ(TexLevelParam(rt.ColorTexture, 1, GL_TEXTURE_WIDTH), 0) << "only level 0 is allocated";
        EXPECT_EQ(TexParam(rt.ColorTexture, GL_TEXTURE_MIN_FILTER), c.mips ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
        EXPECT_EQ(TexParam(rt.ColorTexture, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    }
    if (rt.DepthTexture)
    {
        // Formats 11 and 12 both store 16 bits; they differ in the type of the data passed in,
        // which a later test covers.
        EXPECT_EQ(TexLevelParam(rt.DepthTexture, 0, GL_TEXTURE_INTERNAL_FORMAT), GL_DEPTH_COMPONENT16);
        EXPECT_EQ(TexLevelParam(rt.DepthTexture, 0, GL_TEXTURE_DEPTH_TYPE), c.depthType);
        EXPECT_EQ(TexParam(rt.DepthTexture, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
        // Without a comparison mode, sampling gives the stored depth itself.
        EXPECT_EQ(TexParam(rt.DepthTexture, GL_TEXTURE_COMPARE_MODE), GL_NONE);
    }

    rt.Begin();
    // The status concerns the bound framebuffer, so it can be asked only after Begin.
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), (GLenum)GL_FRAMEBUFFER_COMPLETE);
    ExpectBoundTarget(rt);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    rt.End();
    ExpectWindowBound();
}

// The row names become part of the test names, which allow only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(RenderTarget, RenderTargetConfig, ::testing::ValuesIn(kConfigs),
                         [](const ::testing::TestParamInfo<SRTConfig>& info) { return std::string(info.param.name); });

// Create passes no data, so the depth texture's data type shows only in what
// it reads from a bound unpack buffer: 0.25f in every 4 bytes. Read as floats
// every texel is 0.25; read as bytes the texels are the bytes 00 00 80 3E.
struct SDepthTypeCase
{
    s32 depthFormat;
    float texels[4];
};

// The float 0.25 is 3E800000 in hex, stored low byte first. 128/255 and 62/255 are its last two
// bytes read as fractions. The row with 0 stands for a format that is neither 11 nor 12.
const SDepthTypeCase kDepthTypeCases[] = {
    {12, {0.25f, 0.25f, 0.25f, 0.25f}},
    {11, {0.0f, 0.0f, 128 / 255.0f, 62 / 255.0f}},
    {0, {0.0f, 0.0f, 128 / 255.0f, 62 / 255.0f}},
};

TEST_F(GLWindowTest, RenderTargetDepthFormatTwelveIsFloatDataAndAnyOtherBytes)
{
    const int w = 16, h = 8;
    // 128 floats fill 512 bytes, enough for the float reading; the byte reading uses only the
    // first 128 bytes.
    std::vector<float> quarter(w * h, 0.25f);
    GLuint pbo = 0;
    glGenBuffers(1, &pbo);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, pbo);
    glBufferData(GL_PIXEL_UNPACK_BUFFER, quarter.size() * sizeof(float), quarter.data(), GL_STATIC_DRAW);
    for (const SDepthTypeCase& c : kDepthTypeCases)
    {
        // While this buffer is bound, a null data pointer means offset 0 in it, so Create fills
        // the texture from here. It is unbound right after, so nothing else reads from it.
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, pbo);
        GRenderTarget rt;
        rt.Create(w, h, 1, 1, c.depthFormat, 0, 0);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);

        // Starts at -1, which no depth can be, so a texel that wasn't read back stands out.
        std::vector<float> depth(w * h, -1.0f);
        glBindTexture(GL_TEXTURE_2D, rt.DepthTexture);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        // Four texels cover the whole byte pattern once. The tolerance is wider than a 16-bit step
        // of about 0.000015.
        for (int i = 0; i < 4; i++)
            EXPECT_NEAR(depth[i], c.texels[i], 1e-4f) << "format " << c.depthFormat << " texel " << i;
    }
    glDeleteBuffers(1, &pbo);
}

class RenderTargetStack : public GLWindowTest
{
protected:
    GRenderTarget colour;  // 256 x 128 colour and depth
    GRenderTarget depth;   // 64 x 32 depth only

    void SetUp() override
    {
        GLWindowTest::SetUp();
        colour.Create(256, 128, 1, 1, 11, 1, 0);
        depth.Create(64, 32, 1, 1, 12, 0, 0);
    }
};

// The two targets differ in size and in colour, so a viewport or draw buffer left over from the
// inner pass would show.
TEST_F(RenderTargetStack, NestedPassesRestoreTheOuterTarget)
{
    colour.Begin();
    ExpectBoundTarget(colour);
    depth.Begin();
    ExpectBoundTarget(depth);
    EXPECT_EQ(GLastFBOs.count, 2u);
    depth.End();
    ExpectBoundTarget(colour);
    colour.End();
    ExpectWindowBound();
}

// The reverse nesting: coming back from a colour target must restore GL_NONE, not keep the colour
// attachment.
TEST_F(RenderTargetStack, EndRebindsADepthOnlyTargetWithoutColourBuffers)
{
    depth.Begin();
    colour.Begin();
    colour.End();
    ExpectBoundTarget(depth);
    depth.End();
    ExpectWindowBound();
}

TEST_F(RenderTargetStack, DestroyingTheTopRebindsTheTargetBelow)
{
    colour.Begin();
    depth.Begin();
    // Destroying the bound target also takes it off the stack, so no End follows for it.
    depth.Destroy();
    EXPECT_EQ(depth.FrameBuffer, 0u);
    EXPECT_EQ(depth.DepthTexture, 0u);
    EXPECT_EQ(depth.Width, 0);
    EXPECT_EQ(GLastFBOs.count, 1u);
    ExpectBoundTarget(colour);
    colour.Destroy();
    ExpectWindowBound();
}

TEST_F(RenderTargetStack, DestroyingATargetBelowLeavesTheBindingAlone)
{
    colour.Begin();
    depth.Begin();
    // The target is taken out from under the bound one, so ending depth must lead to the window
    // and not to a deleted framebuffer.
    colour.Destroy();
    EXPECT_EQ(GLastFBOs.count, 1u);
    ExpectBoundTarget(depth);
    depth.End();
    ExpectWindowBound();
}

TEST_F(RenderTargetStack, DestroyingTwiceDeletesOnlyOnce)
{
    // Kept aside, because Destroy clears the member.
    GLuint oldTexture = colour.ColorTexture;
    colour.Destroy();
    EXPECT_FALSE(glIsTexture(oldTexture));
    GRenderTarget fresh;
    fresh.Create(16, 16, 0, 0, 11, 1, 0);  // may take the freed names
    // If the first Destroy had kept its old names, this one would delete whatever now uses them,
    // here possibly the fresh target.
    colour.Destroy();
    EXPECT_TRUE(glIsFramebuffer(fresh.FrameBuffer));
    EXPECT_TRUE(glIsTexture(fresh.ColorTexture));
    colour.Create(32, 32, 0, 0, 11, 1, 0);  // a destroyed target may be created anew
    colour.Begin();
    ExpectBoundTarget(colour);
    colour.End();
}

TEST_F(GLWindowTest, RenderTargetDestroyingAnEmptyTargetChangesNothing)
{
    GRenderTarget bound, empty;
    bound.Create(8, 8, 0, 0, 11, 1, 0);
    bound.Begin();
    // With no framebuffer of its own it must not touch the stack, or the bound target would be
    // lost.
    empty.Destroy();
    EXPECT_EQ(empty.FrameBuffer, 0u);
    EXPECT_EQ(empty.ColorTexture, 0u);
    ExpectBoundTarget(bound);
    bound.End();
}

class RenderTargetDeath : public GLWindowTest
{
protected:
    STempFolder folder;  // error.log lands here

    void SetUp() override
    {
        // In this style the child process runs the test binary afresh instead of going on from a
        // fork with the parent's GL context. It must be set before the first death check.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        GLWindowTest::SetUp();
    }
};

// Ends the outer pass while the inner one is still on top, which breaks the last-in, first-out
// order.
void EndBelowTheTop()
{
    GRenderTarget a;
    GRenderTarget b;
    a.Create(8, 8, 0, 0, 11, 1, 0);
    b.Create(8, 8, 0, 0, 11, 1, 0);
    a.Begin();
    b.Begin();
    a.End();
}

void EndWithNothingBound()
{
    GRenderTarget a;
    a.Create(8, 8, 0, 0, 11, 1, 0);
    a.End();
}

// Asking for a depth texture or mips doesn't help when neither depth nor colour is required.
void CreateWithoutColourOrDepth()
{
    GRenderTarget a;
    a.Create(8, 8, 0, 1, 11, 0, 1);
}

// An attachment of size zero makes a framebuffer incomplete by GL's rules, on any driver.
void CreateEmptySize()
{
    GRenderTarget a;
    a.Create(0, 0, 1, 1, 11, 1, 0);
}

TEST_F(RenderTargetDeath, EndOfATargetBelowTheTopFails)
{
    // The pattern is a regular expression, so the brackets of the asserted condition are escaped.
    EXPECT_DEATH(EndBelowTheTop(), "GLastFBOs.Top\\(\\) == this");
}

TEST_F(RenderTargetDeath, EndWithNothingBoundFails)
{
    EXPECT_DEATH(EndWithNothingBound(), "GLastFBOs.Top\\(\\) == this");
}

TEST_F(RenderTargetDeath, NeitherColourNorDepthFails)
{
    // Unescaped bars would mean alternatives and match nearly anything.
    EXPECT_DEATH(CreateWithoutColourOrDepth(), "FB \\|\\| Depth");
}

TEST_F(RenderTargetDeath, AnIncompleteFramebufferIsFatal)
{
    // This is an orderly exit with code 222, not an abort, and the message must list the values
    // passed to Create.
    EXPECT_EXIT(CreateEmptySize(), ::testing::ExitedWithCode(222),
                "Requested frame buffer is not supported, game will not run on your PC.*"
                "Width: 0, Height: 0, Format: 1, DepthRequired: 1, DepthAsTexture: 1, DepthFormat: 11, "
                "ColorRequired: 1, Mips: 0");
}

}  // namespace
