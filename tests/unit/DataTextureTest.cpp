// Textures as makedata writes them: the pine's bark that tiles and needles cut out, and the
// title lettering at the size of its rectangle with no light fringe.
#include <IL/il.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

struct Rgba
{
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;  // 4 bytes per pixel, row by row

    const unsigned char* At(int x, int y) const { return &pixels[((size_t)y * width + x) * 4]; }
};

bool Load(const std::string& relPath, Rgba& out)
{
    static bool started = (ilInit(), true);
    (void)started;
    ILuint id;
    ilGenImages(1, &id);
    ilBindImage(id);
    bool ok = ilLoadImage((std::string(SKELVARN_DATA_DIR) + "/" + relPath).c_str()) &&
              ilConvertImage(IL_RGBA, IL_UNSIGNED_BYTE);
    if (ok)
    {
        out.width = ilGetInteger(IL_IMAGE_WIDTH);
        out.height = ilGetInteger(IL_IMAGE_HEIGHT);
        out.pixels.assign(ilGetData(), ilGetData() + (size_t)out.width * out.height * 4);
    }
    ilDeleteImages(1, &id);
    return ok;
}

// Mean colour difference between column (or row) a and b.
double LineDifference(const Rgba& image, int a, int b, bool columns)
{
    int n = columns ? image.height : image.width;
    double sum = 0;
    for (int i = 0; i < n; i++)
    {
        const unsigned char* p = columns ? image.At(a, i) : image.At(i, a);
        const unsigned char* q = columns ? image.At(b, i) : image.At(i, b);
        for (int c = 0; c < 3; c++)
            sum += abs(p[c] - q[c]);
    }
    return sum / n;
}

}  // namespace

TEST(TreeTextures, BarkIsOpaqueAndTilesBothWays)
{
    Rgba bark;
    ASSERT_TRUE(Load("Textures/Trees/PineBark.png", bark));
    ASSERT_EQ(bark.width, 256);
    ASSERT_EQ(bark.height, 256);
    for (size_t i = 3; i < bark.pixels.size(); i += 4)
        ASSERT_EQ(bark.pixels[i], 255) << "pixel " << i / 4;
    for (bool columns : {true, false})
    {
        // Across the wrap the picture goes on as it does between any two neighbours.
        double inside = 0;
        for (int i = 0; i < 255; i++)
            inside += LineDifference(bark, i, i + 1, columns) / 255;
        EXPECT_LT(LineDifference(bark, 255, 0, columns), 3 * inside + 1) << (columns ? "left-right" : "top-bottom");
        EXPECT_GT(LineDifference(bark, 0, 128, columns), LineDifference(bark, 255, 0, columns));
    }
}

TEST(TreeTextures, NeedlesAreCutOut)
{
    Rgba needles;
    ASSERT_TRUE(Load("Textures/Trees/PineNeedles.png", needles));
    ASSERT_EQ(needles.width, 512);
    ASSERT_EQ(needles.height, 512);
    size_t clear = 0, solid = 0;
    for (size_t i = 3; i < needles.pixels.size(); i += 4)
    {
        unsigned char a = needles.pixels[i];
        ASSERT_TRUE(a == 0 || a == 255) << "pixel " << i / 4 << " alpha " << (int)a;
        (a ? solid : clear)++;
    }
    size_t all = needles.pixels.size() / 4;
    EXPECT_GT(clear, all / 5);
    EXPECT_GT(solid, all / 5);
    // The main twig runs up the middle from the trunk end (the bottom row); the needles
    // are green there, the wood is brown.
    const unsigned char* twig = needles.At(256, 400);
    EXPECT_EQ(twig[3], 255);
    EXPECT_GT(twig[0], twig[1]) << "wood";
    size_t green = 0;
    for (size_t i = 0; i < needles.pixels.size(); i += 4)
        green += needles.pixels[i + 3] && needles.pixels[i + 1] > needles.pixels[i];
    EXPECT_GT(green, solid * 3 / 4) << "needles are green";
    // Blue is the snow lying on the needles, never on a cut-out texel.
    size_t snowy = 0;
    for (size_t i = 0; i < needles.pixels.size(); i += 4)
    {
        if (needles.pixels[i + 2] > 128)
        {
            ASSERT_EQ(needles.pixels[i + 3], 255) << "pixel " << i / 4;
            snowy++;
        }
    }
    EXPECT_GT(snowy, solid / 20);
    EXPECT_LT(snowy, solid / 2);
}

// The title is drawn into the overlay rectangle x 224 to 800, y 0 to 288 of the 1024 x 576
// window, so its picture is 576 x 288; the logo's billboard spans about 770 pixels of the
// intro, so its picture is 768 x 384. Where they are transparent their colour is the dark
// outline's (title (0.05, 0.12, 0.30), logo (0.22, 0.09, 0.03)), so filtering at the
// letters' rim blends towards the outline and never towards white.
TEST(TitleTextures, FitTheirScreenSizeAndHaveNoLightFringe)
{
    struct SCase
    {
        const char* path;
        int width, height;
    };
    for (const SCase& c : {SCase{"Textures/Title/title.png", 576, 288}, SCase{"Textures/Title/tavek_logo.png", 768, 384}})
    {
        SCOPED_TRACE(c.path);
        Rgba picture;
        ASSERT_TRUE(Load(c.path, picture));
        EXPECT_EQ(picture.width, c.width);
        EXPECT_EQ(picture.height, c.height);
        size_t clear = 0, solid = 0, bright = 0;
        for (int y = 0; y < picture.height; y++)
            for (int x = 0; x < picture.width; x++)
            {
                const unsigned char* p = picture.At(x, y);
                if (p[3] == 0)
                {
                    clear++;
                    ASSERT_LE(p[0], 70) << x << "," << y;
                    ASSERT_LE(p[1], 60) << x << "," << y;
                    ASSERT_LE(p[2], 110) << x << "," << y;
                }
                else if (p[3] == 255)
                {
                    solid++;
                    bright += p[0] > 200 || p[2] > 200;  // the lettering's light fill
                }
            }
        // Lettering and surround both take a good share of the picture.
        size_t all = (size_t)picture.width * picture.height;
        EXPECT_GT(clear, all / 4);
        EXPECT_GT(solid, all / 10);
        EXPECT_GT(bright, all / 200);
    }
}
