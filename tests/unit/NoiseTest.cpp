// Lattice noise and the displacement of a builder's vertices.
#include "core/Platform.h"
#include "meshgen/MeshBuilder.h"
#include "meshgen/Noise.h"
#include "tests/unit/MeshGenTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{

// Fills the table with whole numbers from 0 to 255, where repeats are possible. It has its own
// generator, so the state behind C_Rand stays untouched and a given seed gives the same table
// again.
void RandomTable(float* table, unsigned seed)
{
    std::mt19937 rng(seed);
    for (int i = 0; i < NOISE_TABLE_SIZE; i++)
        table[i] = (float)(rng() % 256);
}

// Makes a builder that holds bare vertices in the order given, with all fields but the position
// zero, so a test can find each point again by its index.
SMeshBuilder Points(std::initializer_list<Vec3> points)
{
    SMeshBuilder b;
    for (const Vec3& p : points)
    {
        SMeshVertex v = {};
        v.Pos = p;
        b.Vertices.Insert(b.Vertices.Size(), v);
    }
    return b;
}

// The value C_Rand gives after `draws` draws from the state seed.
int RandAfter(unsigned seed, int draws)
{
    // This reseeds the generator that the tested code draws from, so a test must store its own
    // next C_Rand value before calling here.
    C_SRand(seed);
    for (int i = 0; i < draws; i++)
        C_Rand();
    return C_Rand();
}

}  // namespace

TEST(Noise, LatticePointsGiveOneHalf)
{
    float table[NOISE_TABLE_SIZE];
    for (unsigned seed : {1u, 2u, 3u})
    {
        RandomTable(table, seed);
        // The points include negative coordinates and multiples of 256, so lattice cells on both
        // sides of the table's wrap are covered.
        for (Vec3 p : {Vec3{0, 0, 0}, Vec3{3, -7, 12}, Vec3{-256, 512, 1}, Vec3{255, 256, -1}})
            EXPECT_EQ(Noise_Sample3D(p.x, p.y, p.z, table), 0.5f);
    }
}

TEST(Noise, FarLayerUsesTheNearLayersHashes)
{
    // Halfway between two layers over a lattice column, each corner pair shares one
    // gradient, so the two layers cancel exactly; other hashes for the far layer would not.
    float table[NOISE_TABLE_SIZE];
    RandomTable(table, 11);
    for (int x = -3; x < 4; x++)
        for (int y = 0; y < 5; y++)
            EXPECT_EQ(Noise_Sample3D((float)x, (float)y, 2.5f, table), 0.5f) << x << " " << y;
    // On the column x = y = 0 only the near and far corners count. Both use the same gz, with
    // offsets z = 0.25 and z - 1 = -0.75, and w blends the two.
    float z = 0.25f, w = Noise_Fade3(0, 0, z).z;
    float gz = Noise_Grad(Noise_TableLookup(table, Noise_TableLookup(table, Noise_TableLookup(table, 0))), {0, 0, 1});
    EXPECT_FLOAT_EQ(Noise_Sample3D(0, 0, z, table), 0.5f * (gz * z + w * (gz * (z - 1) - gz * z)) + 0.5f);
}

TEST(Noise, StaysWithinZeroAndOne)
{
    float table[NOISE_TABLE_SIZE];
    RandomTable(table, 5);
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> coord(-300.0f, 300.0f);
    for (int i = 0; i < 2000; i++)
    {
        float n = Noise_Sample3D(coord(rng), coord(rng), coord(rng), table);
        EXPECT_GE(n, -0.01f);
        EXPECT_LE(n, 1.01f);
    }
}

TEST(Noise, TableLookupWrapsNegativeIndices)
{
    float table[NOISE_TABLE_SIZE];
    for (int i = 0; i < NOISE_TABLE_SIZE; i++)
        table[i] = (float)i;
    // Each entry equals its own index, so the result shows which slot was read: -257 + 512 = 255
    // and 300 - 256 = 44. NAN must land on slot 0.
    const struct { float index; float entry; } cases[] = {
        {-4, 252}, {-3, 253}, {-256, 0}, {-257, 255}, {0, 0}, {255, 255}, {256, 0}, {300, 44}, {NAN, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Noise_TableLookup(table, c.index), c.entry) << c.index;
}

TEST(Noise, TableTakesExactly256Draws)
{
    float table[NOISE_TABLE_SIZE];
    C_SRand(77);
    int first = C_Rand();
    C_SRand(77);
    Noise_InitTable(table);
    EXPECT_EQ(table[0], (float)(first % 256));
    int next = C_Rand();
    EXPECT_EQ(next, RandAfter(77, 256));

    // One quad and forty quads must use the same 256 draws: the table is filled once per call, not
    // per vertex.
    for (u32 count : {1u, 40u})
    {
        SMeshBuilder b;
        for (u32 i = 0; i < count; i++)
            b.AddQuad({0, 0, (float)i}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0});
        C_SRand(5);
        b.ApplyNoise({0, 0, 0}, {10, 10, 10}, {0, 1}, {0, 0, 0}, 1);
        next = C_Rand();
        EXPECT_EQ(next, RandAfter(5, 256)) << count;
    }
    // With no vertices, not even the table is drawn, so the next value is the first one after the
    // seed.
    SMeshBuilder empty;
    C_SRand(5);
    empty.ApplyNoise({0, 0, 0}, {10, 10, 10}, {0, 1}, {0, 0, 0}, 1);
    next = C_Rand();
    EXPECT_EQ(next, RandAfter(5, 0));
}

TEST(Noise, DisplacementFadesWithDistanceFromTheCentre)
{
    // The weight falls linearly from 1 at the centre to 0 at distance 10. The centre has no
    // outward direction, two points lie exactly at distance 10 and one beyond it, so these four
    // stay put. The last point gets 2 + 0.5 * 0.8 = 2.4.
    SMeshBuilder b = Points({{1, 0, 0}, {0, 0, 0}, {10, 0, 0}, {0, 6, 8}, {0, 0, -12}, {0, 2, 0}});
    b.ApplyNoise({0, 0, 0}, {10, 10, 10}, {0, 1}, {0, 0, 0}, 1);
    EXPECT_FLOAT_EQ(b.Vertices[0].Pos.x, 1.45f);  // noise 0.5, weight 0.9, along (1, 0, 0)
    EXPECT_EQ(b.Vertices[0].Pos.y, 0.0f);
    const Vec3 still[4] = {{0, 0, 0}, {10, 0, 0}, {0, 6, 8}, {0, 0, -12}};
    for (int i = 0; i < 4; i++)
    {
        EXPECT_EQ(b.Vertices[1 + i].Pos.x, still[i].x) << i;
        EXPECT_EQ(b.Vertices[1 + i].Pos.y, still[i].y) << i;
        EXPECT_EQ(b.Vertices[1 + i].Pos.z, still[i].z) << i;
    }
    EXPECT_FLOAT_EQ(b.Vertices[5].Pos.y, 2.4f);
}

TEST(Noise, GivenDirectionReplacesTheOutwardOne)
{
    // With a given direction the vertex at the centre moves too, and by the full amount.
    SMeshBuilder b = Points({{2, 0, 0}, {0, 0, 0}});
    b.ApplyNoise({0, 0, 0}, {10, 10, 10}, {1, 2}, {0, 0, 1}, 1);
    // d = 1 + 0.5 * 2 = 2; weights 0.8 and 1.
    EXPECT_FLOAT_EQ(b.Vertices[0].Pos.z, 1.6f);
    EXPECT_EQ(b.Vertices[0].Pos.x, 2.0f);
    EXPECT_FLOAT_EQ(b.Vertices[1].Pos.z, 2.0f);
}

TEST(Noise, ZeroExtentMovesNothing)
{
    SMeshBuilder b = Points({{1, 2, 3}, {0, 0, 0}, {-4, 0.5f, 2}});
    C_SRand(3);
    // One zero component is enough to stop all movement, even with a non-zero base displacement of
    // 0.5, yet the table's 256 draws are still made.
    b.ApplyNoise({0, 0, 0}, {10, 0, 10}, {0.5f, 1}, {0, 0, 0}, 1);
    int next = C_Rand();
    EXPECT_EQ(next, RandAfter(3, 256));
    const Vec3 expected[3] = {{1, 2, 3}, {0, 0, 0}, {-4, 0.5f, 2}};
    for (int i = 0; i < 3; i++)
    {
        EXPECT_EQ(b.Vertices[i].Pos.x, expected[i].x);
        EXPECT_EQ(b.Vertices[i].Pos.y, expected[i].y);
        EXPECT_EQ(b.Vertices[i].Pos.z, expected[i].z);
    }
}

class NoiseDeath : public MeshGenFolderTest
{
};

TEST_F(NoiseDeath, ShortExtentIsRefusedAfterTheTable)
{
    SMeshBuilder b = Points({{1, 0, 0}});
    // The extent's length is about 0.87, below the required 1. The call runs in a child process,
    // which must end with code 222 and print the failed condition; the brackets are escaped
    // because the text is a regular expression.
    EXPECT_EXIT(b.ApplyNoise({0, 0, 0}, {0.5f, 0.5f, 0.5f}, {0, 1}, {0, 0, 0}, 1), ::testing::ExitedWithCode(222),
                "ext.Length\\(\\) > 1");
}
