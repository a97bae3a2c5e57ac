// Texture storage: sharing by path with reference counts, failed loads, the
// fatal releases, and the unstored helpers.
#include "render/Texture.h"
#include "tests/gl/GLWindow.h"

#include <GL/glew.h>
#include <IL/il.h>
#include <string>
#include <iterator>
#include <vector>

namespace {

// Writes a w x h image of one RGBA colour with DevIL.
void WriteSolidPng(const char* path, int w, int h, const u8 rgba[4])
{
    // The cast comes first so that the whole product is computed in size_t.
    std::vector<u8> pixels((size_t)w * h * 4);
    for (size_t i = 0; i < pixels.size(); i++)
        pixels[i] = rgba[i % 4];
    ILuint image;
    ilGenImages(1, &image);
    ilBindImage(image);
    ASSERT_TRUE(ilTexImage(w, h, 1, 4, IL_RGBA, IL_UNSIGNED_BYTE, pixels.data()));
    // Without this DevIL refuses to save over an existing file, and the solid test writes
    // alpha.png once per case.
    ilEnable(IL_FILE_OVERWRITE);
    // ilSaveImage picks the format from the path's extension.
    ASSERT_TRUE(ilSaveImage(path)) << path;
    ilDeleteImages(1, &image);
}

// Opaque red and half-transparent green differ in three channels, so a mixed-up file or channel
// shows in the byte comparisons.
const u8 kRed[4] = {255, 0, 0, 255};
const u8 kGreen[4] = {0, 255, 0, 128};

// Gives each test a GL window and two small images whose names differ only in case. The tests
// check the storage from outside, through its two maps (g_TexByName by path, g_TexById by GL name)
// and through GL itself.
class TextureStorage : public GLWindowTest
{
protected:
    STempFolder folder;

    void SetUp() override
    {
        // In this style a death test's child process starts the program again and reruns the test
        // up to the fatal statement, SetUp included, instead of going on from a fork of a process
        // that may have driver threads.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        GLWindowTest::SetUp();
        WriteSolidPng("red.png", 4, 2, kRed);
        // This needs a file system that tells case apart; elsewhere the write would replace
        // red.png. The size and colour differ from the first image as well.
        WriteSolidPng("Red.png", 2, 2, kGreen);
    }

    // Looks a path up without loading it or changing its count; nullptr means that the storage
    // holds no record for it.
    static GTextureRecord* Stored(const char* path)
    {
        auto* node = g_TexByName.Find(GString(path));
        return node ? node->value : nullptr;
    }
};

// The count goes 1, 2, 1 and then the record disappears. A release takes the GL name, not the
// path, so both maps must lead to the same record and both must lose it at the end.
TEST_F(TextureStorage, SamePathTwiceSharesOneNameUntilTheLastRelease)
{
    u32 first = Tex_Load("red.png");
    u32 second = Tex_Load("red.png");
    ASSERT_NE(first, 0u);
    EXPECT_EQ(second, first);
    ASSERT_NE(Stored("red.png"), nullptr);
    EXPECT_EQ(Stored("red.png")->Refs, 2);
    ASSERT_NE(g_TexById.Find(first), nullptr);
    EXPECT_EQ(g_TexById.Find(first)->value, Stored("red.png"));

    Tex_Release(first);
    EXPECT_EQ(Stored("red.png")->Refs, 1);
    // The GL texture has to survive this release, since the other holder still draws with it.
    EXPECT_TRUE(glIsTexture(first));

    Tex_Release(first);
    EXPECT_EQ(Stored("red.png"), nullptr);
    EXPECT_EQ(g_TexById.Find(first), nullptr);
    EXPECT_FALSE(glIsTexture(first));
}

// A reference added by name weighs the same as a second Tex_Load: after one load and one AddRef it
// takes two releases to delete the texture.
TEST_F(TextureStorage, AddRefKeepsTheTextureForOneMoreRelease)
{
    u32 id = Tex_Load("red.png");
    Tex_AddRef(id);
    EXPECT_EQ(Stored("red.png")->Refs, 2);
    Tex_Release(id);
    EXPECT_TRUE(glIsTexture(id));
    Tex_Release(id);
    EXPECT_FALSE(glIsTexture(id));
}

// Paths are keys exactly as spelled, so each spelling gets its own record with a count of 1, and
// releasing one leaves the other alone.
TEST_F(TextureStorage, PathsThatDifferInCaseAreDifferentTextures)
{
    u32 lower = Tex_Load("red.png");
    u32 upper = Tex_Load("Red.png");
    EXPECT_NE(lower, upper);
    EXPECT_EQ(Stored("red.png")->Refs, 1);
    EXPECT_EQ(Stored("Red.png")->Refs, 1);
    Tex_Release(lower);
    Tex_Release(upper);
    EXPECT_EQ(Stored("Red.png"), nullptr);
}

TEST_F(TextureStorage, UploadsThePixelsWithTheirMipmaps)
{
    u32 id = Tex_Load("red.png");
    glBindTexture(GL_TEXTURE_2D, id);
    GLint w = 0, h = 0, w1 = 0, format = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    // Level 1 of a 4 x 2 image is 2 x 1. A width of 0 here would mean that no mipmaps were built.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &w1);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(w1, 2);
    EXPECT_EQ(format, GL_RGBA8);
    std::vector<u8> pixels(4 * 2 * 4);
    // One colour fills the image, so the comparison below holds whichever way up the rows are
    // stored.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    for (size_t i = 0; i < pixels.size(); i++)
        EXPECT_EQ(pixels[i], kRed[i % 4]) << "byte " << i;
    Tex_Release(id);
}

TEST_F(TextureStorage, AMissingFileIsReportedOnceAndGivesNameZero)
{
    // A real texture is held throughout, to show that the releases of name 0 below don't touch its
    // record or its count.
    u32 real = Tex_Load("red.png");
    testing::internal::CaptureStdout();
    u32 first = Tex_Load("missing.png");
    // The second try at the same path gives 0 again but prints nothing: three failed loads leave
    // two lines in the output.
    u32 second = Tex_Load("missing.png");
    u32 other = Tex_Load("absent.tga");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(second, 0u);
    EXPECT_EQ(other, 0u);
    EXPECT_EQ(out, "Texture \"missing.png\" loading failed..\nTexture \"absent.tga\" loading failed..\n");

    // Every failed load has name 0: releasing or adding references to it is harmless.
    Tex_Release(first);
    Tex_Release(second);
    Tex_Release(other);
    Tex_AddRef(0);
    Tex_Release(0);
    // Failed loads must not be filed under id 0, or unrelated failures would share one record.
    EXPECT_EQ(g_TexById.Find(0u), nullptr);
    EXPECT_EQ(g_TexById.Find(real)->value, Stored("red.png"));
    EXPECT_EQ(Stored("red.png")->Refs, 1);
    Tex_Release(real);
}

TEST_F(TextureStorage, DamagedImagesTakeTheFailurePathBeforeDevILReadsThem)
{
    // The shared table is copied so that one more case can be added, which only the texture
    // loader's size limit refuses.
    std::vector<STestBadImage> cases(std::begin(kTestBadImages), std::end(kTestBadImages));
    cases.push_back({"hm-tga-65535-grey.tga", "a side larger than the loader takes"});
    for (const STestBadImage& c : cases)
    {
        TestFolder_WriteFile(c.file, TestFolder_BadInput(c.file));
        testing::internal::CaptureStdout();
        u32 id = Tex_Load(c.file);
        // Two lines are expected per file, the reason for the refusal and then the usual load
        // failure. The match is exact, so any further output fails the test.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("Image \"") + c.file + "\" is refused: " + c.why +
                                                              "\nTexture \"" + c.file + "\" loading failed..\n");
        EXPECT_EQ(id, 0u) << c.file;
        Tex_Release(id);
    }
    // A side above the GL's largest texture is refused from the header.
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    // The width has to fit the header's two bytes, also when it is one more than the limit.
    ASSERT_LT(largest, 65535);
    // An 18-byte TGA header for a grey image one row high with 8 bits a pixel. Bytes 12 and 13
    // hold the width, low byte first: with a limit of 16384 the width 16385 is 0x4001, stored as
    // 0x01, 0x40.
    std::string wide(18, '\0');
    wide[2] = 3;
    wide[12] = (char)((largest + 1) & 0xFF);
    wide[13] = (char)((largest + 1) >> 8);
    wide[14] = 1;
    wide[16] = 8;
    // One byte follows per pixel, so the file is complete and its width is the only ground for
    // refusing it.
    TestFolder_WriteFile("wide.tga", wide + std::string((size_t)largest + 1, '\x7f'));
    testing::internal::CaptureStdout();
    EXPECT_EQ(Tex_LoadFile("wide.tga"), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Image \"wide.tga\" is refused: a side larger than the loader takes\nTexture \"wide.tga\" loading failed..\n");
    // The same image exactly at the limit has to load, which pins the boundary: largest is
    // accepted, largest + 1 is not.
    wide[12] = (char)(largest & 0xFF);
    wide[13] = (char)(largest >> 8);
    TestFolder_WriteFile("wide.tga", wide + std::string((size_t)largest, '\x7f'));
    u32 widest = Tex_LoadFile("wide.tga");
    EXPECT_NE(widest, 0u);
    // Tex_LoadFile leaves the texture out of the storage, so the caller deletes it with GL
    // directly.
    glDeleteTextures(1, &widest);
}

TEST_F(TextureStorage, AFailedLoadFreesItsImage)
{
    ILuint probe;
    // Learns which name DevIL hands out next by taking one and giving it back. DevIL reuses a
    // freed name, so if the failed load kept its image, the later ilGenImages would return a
    // different one.
    ilGenImages(1, &probe);
    ilDeleteImages(1, &probe);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Tex_LoadFile("missing.png"), 0u);
    testing::internal::GetCapturedStdout();
    ILuint next;
    ilGenImages(1, &next);
    EXPECT_EQ(next, probe) << "the failed load's image name was not given back";
    ilDeleteImages(1, &next);
}

// Unlike name 0, a nonzero name that has left the storage ends the program with code 222. The
// fatal call runs in the child process, and the pattern is matched against what that child writes
// to stderr.
TEST_F(TextureStorage, ReleasingARealNameTwiceIsFatal)
{
    u32 id = Tex_Load("red.png");
    Tex_Release(id);
    EXPECT_EXIT(Tex_Release(id), ::testing::ExitedWithCode(222),
                "\\[Error!\\]\nRelease: Texture [1-9][0-9]* doesn't exist in the storage\n");
}

TEST_F(TextureStorage, AddRefOfAnUnknownNameIsFatal)
{
    EXPECT_EXIT(Tex_AddRef(4242), ::testing::ExitedWithCode(222), "AddRef: Texture 4242 doesn't exist in the storage");
}

// These helpers work beside the storage: no record is made and no count kept, so each result is
// the caller's to free, as the test does after each step.
TEST_F(TextureStorage, UnstoredHelpers)
{
    u32 fromFile = Tex_LoadFile("red.png");
    EXPECT_NE(fromFile, 0u);
    EXPECT_EQ(Stored("red.png"), nullptr);
    EXPECT_EQ(g_TexById.Find(fromFile), nullptr);
    glDeleteTextures(1, &fromFile);

    u8 pixels[4 * 4 * 4];
    for (size_t i = 0; i < sizeof(pixels); i++)
        pixels[i] = kGreen[i % 4];
    GLuint made = Tex_CreateFromPixels(4, 4, pixels);
    glBindTexture(GL_TEXTURE_2D, made);
    GLint w2 = 0;
    // A 4 x 4 image has levels 4, 2 and 1 wide, so level 2 is the last.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 2, GL_TEXTURE_WIDTH, &w2);
    EXPECT_EQ(w2, 1) << "the whole mipmap chain is built";
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &made);

    ILuint image;
    ilGenImages(1, &image);
    ilBindImage(image);
    ASSERT_TRUE(ilLoadImage("Red.png"));
    s32 w = 0, h = 0;
    u8* copy = nullptr;
    // The call sets the size, allocates the copy, which the caller frees with delete[], and
    // deletes the DevIL image, which is why ilIsImage is false afterwards.
    EXPECT_EQ(Tex_CopyImagePixels(w, h, copy, &image), 1);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
    for (int i = 0; i < 2 * 2 * 4; i++)
        EXPECT_EQ(copy[i], kGreen[i % 4]) << "byte " << i;
    delete[] copy;
    EXPECT_FALSE(ilIsImage(image));
}

// Solid: no texel under alpha 0.5 (128 of 255), so the shadow pass's alpha test can skip it.
TEST_F(TextureStorage, SolidMeansNoTexelUnderHalfAlpha)
{
    EXPECT_TRUE(Tex_IsSolid(0)) << "no texture samples as alpha 1";
    EXPECT_FALSE(Tex_IsSolid(0x7FFFFFF)) << "a name the storage never made";
    // The cases sit on both sides of the boundary: 128 / 255 is about 0.502 and counts as solid,
    // 127 / 255 is about 0.498 and does not.
    struct
    {
        u8 low;  // alpha of one texel; the others have 255
        bool solid;
    } cases[] = {{255, true}, {128, true}, {127, false}, {0, false}};
    for (const auto& c : cases)
    {
        u8 pixels[4 * 4 * 4];
        for (size_t i = 0; i < sizeof(pixels); i++)
            pixels[i] = i % 4 == 3 ? 255 : 90;
        // Byte 39, the alpha of texel 9 (row 2, column 1). A single low texel inside the image is
        // enough to make it not solid.
        pixels[4 * 9 + 3] = c.low;
        GLuint made = Tex_CreateFromPixels(4, 4, pixels);
        EXPECT_EQ(Tex_IsSolid(made), c.solid) << "pixels, alpha " << (int)c.low;
        // The answer has to be forgotten with the texture, because GL may give the same name to a
        // later one.
        Tex_DeleteUnstored(made);
        EXPECT_FALSE(Tex_IsSolid(made)) << "a deleted unstored texture is not solid";

        const u8 one[4] = {10, 20, 30, c.low};
        // Each case reuses this path. That works because the release at the end of the case drops
        // the record; otherwise Tex_Load would return the earlier case's texture.
        WriteSolidPng("alpha.png", 2, 2, one);
        u32 stored = Tex_Load("alpha.png");
        EXPECT_EQ(Tex_IsSolid(stored), c.solid) << "file, alpha " << (int)c.low;
        Tex_Release(stored);
        EXPECT_FALSE(Tex_IsSolid(stored)) << "a deleted texture is not solid";
    }
}

TEST_F(TextureStorage, DisableUnitsTurnsTexturingOffOnEightUnits)
{
    for (int unit = 0; unit < 8; unit++)
    {
        glActiveTexture(GL_TEXTURE0 + unit);
        glEnable(GL_TEXTURE_2D);
    }
    // Starts from unit 0, so that finding unit 7 active afterwards is the doing of
    // Tex_DisableUnits. Callers have to select unit 0 again themselves, as the last line here
    // does.
    glActiveTexture(GL_TEXTURE0);
    Tex_DisableUnits();
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE7);
    for (int unit = 0; unit < 8; unit++)
    {
        // glIsEnabled(GL_TEXTURE_2D) answers for the active unit only, so each one is selected in
        // turn.
        glActiveTexture(GL_TEXTURE0 + unit);
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << "unit " << unit;
    }
    glActiveTexture(GL_TEXTURE0);
}

}  // namespace
