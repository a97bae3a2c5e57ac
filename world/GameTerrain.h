/*
 * The heightfield terrain: a square grid of height samples from a heightmap
 * image, stretched over the box position +- extents (z: 0..extents.z), with
 * four detail textures, a static physics body that reads the heights in place,
 * and the structures that draw it: leaves of MinPartSize x MinPartSize cells, a
 * quadtree over them for culling, one static vertex buffer of the whole grid
 * and one static index buffer of every level-of-detail and stitch pattern.
 *
 * A load that fails leaves the terrain empty; every later call on an empty
 * terrain is harmless: queries answer 0 or "no hit" (-1), brushes change
 * nothing and the draw entry points report no visible leaf. The terrain owns
 * its heights, leaves, quadtree, buffers, normal map and body; the detail
 * textures are references into the texture storage. Unload releases all of it
 * (GL and physics must still be up when a loaded terrain is unloaded).
 */
#pragma once
#include "core/GTemplate.h"
#include "core/Geometry.h"

class btRigidBody;
class CTerrain;

#define TERRAIN_WORDS 5       // heightmap, DetailMap, DetailMapN, DetailMap2, DetailMap2N
#define TERRAIN_WORD_MAX 255  // characters a word of the description may hold

// Reads the five blank-separated words of the description file at path; false,
// with one console line, when it cannot be opened or a word is missing or too long.
bool Terrain_ReadDescription(const char* path, char words[TERRAIN_WORDS][TERRAIN_WORD_MAX + 1]);
#define TERRAIN_MAX_EXTENT 1.0e6f  // largest half size and height scale a terrain takes, render units

// True for half sizes in x and y above 0 and a height scale of 0 or more, none
// above TERRAIN_MAX_EXTENT (NaN is none of these).
bool Terrain_GoodExtents(const Vec3& extents);

// How the finest drawn pattern of a grid of width samples splits cell (x, y): true along the
// diagonal from sample (x, y) to (x + 1, y + 1), false along (x + 1, y) to (x, y + 1). The
// collision shape and the ray cast split each cell the same way, so what the rider touches and
// what the editor picks is the ground that is drawn.
bool Terrain_CellSplitsFromOrigin(int x, int y, int width);
// True for a square heightmap of 16 x 2^n + 1 samples, 17 to CTerrain::MAX_SIZE.
bool Terrain_GoodHeightmapSize(s32 width, s32 height);

// One leaf of the grid: MinPartSize x MinPartSize cells.
struct STerrainLeaf
{
    AABB box;   // world box of the leaf's samples
    u32 flags;  // bit 0: visible in the last cull; bits 1 to 4: level of detail
};

// A quadtree node over the leaves; a leaf node names one leaf record.
class CTerrainNode
{
public:
    AABB box;                                                // bounds of the subtree
    CTerrainNode* children[4] = {nullptr, nullptr, nullptr, nullptr};  // null in a leaf node
    CTerrain* Terrain;                                       // owner
    u32 LeafID;                                              // leaf record index; 0xFFFFFFFF inside

    // Builds the subtree over box, splitting until a node is MinPartSize cells wide.
    CTerrainNode(const AABB& box, u32 MinPartSize, CTerrain* terrain);
    ~CTerrainNode();
    // Sets or clears the visible bit of every leaf below.
    void SetVisible(bool visible);
    // Marks the leaves inside the six planes visible, the others not.
    void Cull(const Plane planes[6]);
};

class CTerrain
{
public:
    static const u32 LOD_LEVELS = 10;          // index-pattern levels in the tables
    static const u32 LOD_ENTRIES = 160;        // LOD_LEVELS x 16 stitch masks
    static const u32 LOD_MAX = 5;              // coarsest level a leaf gets, beyond 1.25 x far (drawn as nothing)
    static const u32 VERTEX_FLOATS = 5;        // x, y, z, u, v
    static const u32 MAX_SIZE = 16 * 128 + 1;  // largest heightmap side (leaf size below 256)

    Vec3 position = {0, 0, 0};         // centre of the terrain's base
    Vec3 extents = {2000, 2000, 200};  // half size in x and y, height scale in z; render units
    float DetailSize = 32;             // tiling of the detail textures ("DetailSize")
    CTerrainNode* root = nullptr;      // quadtree, null while nothing is loaded
    GString name;                      // description file the terrain came from
    u32 Width = 0;                     // samples per row
    u32 Height = 0;                    // rows
    GArray<STerrainLeaf> leaves;       // row-major, nx x ny
    u32 LightMap = 0;                  // bound to the "LightMap" sampler when drawing
    GArray<float> heights;             // Width x Height samples in 0..1, row j at j * Width
    u32 MinPartSize = 0;               // leaf size in cells, (Width - 1) >> 4
    u32 LodStart[LOD_ENTRIES] = {};    // first index of level x 16 + mask
    u32 LodCount[LOD_ENTRIES] = {};    // index count of level x 16 + mask
    u32 NormalMap = 0;                 // generated normal map, one pixel per cell
    u32 DetailMap = 0;                 // the four detail textures, from the texture storage
    u32 DetailMapN = 0;
    u32 DetailMap2 = 0;
    u32 DetailMap2N = 0;
    u32 VertexBuffer = 0;              // the whole grid, 20 bytes a vertex
    u32 IndexBuffer = 0;               // every index pattern, 32-bit
    btRigidBody* body = nullptr;       // static physics body over heights

    ~CTerrain();

    // Loads the description file at path; a failure (extents that Terrain_GoodExtents
    // refuses among them) leaves the terrain empty with one line saying why.
    void Load(const char* path);
    // Releases everything the terrain holds.
    void Unload();
    // The heights, Width, Height and MinPartSize from the heightmap image of the
    // description at path; false, with one console line, when the image cannot be
    // loaded, its header or framing is refused (render/ImageFile.h) or it has a
    // size that Terrain_GoodHeightmapSize refuses, which is read from the header.
    bool LoadHeights(const char* path, const char* heightmap);

    // World position of sample (x, y); stops the program outside the grid.
    Vec3 GetVertexPos(u32 x, u32 y) const;
    // Ground height under world (x, y), bilinear over the samples; 0 on an empty terrain.
    float GetHeight(float x, float y) const;
    // First hit distance along ray up to maxDist; -1 no hit, -2 beyond maxDist, -3 start outside.
    float RayCast(const Ray& ray, float maxDist) const;
    // The hit test of cell (x, y), same codes.
    float RayCastCell(const Ray& ray, float maxDist, int x, int y) const;

    // Leaves per row (nx) and rows of leaves (ny); 0 when empty.
    u32 LeavesX() const;
    u32 LeavesY() const;
    // Leaf records and their boxes from the heights.
    void BuildLeaves();
    // The quadtree over the whole box.
    void BuildQuadTree();
    // Drops and rebuilds leaves and quadtree after the heights changed.
    void RebuildSpatial();
    // Level of detail of leaf (flags bits 1 to 4).
    u32 LeafLevel(u32 leaf) const;
    // Stitch mask of leaf from its neighbours' levels: 1 left, 2 up (row - 1), 4 right, 8 down.
    u32 StitchMask(u32 leaf) const;
    // Index of the vertex at the corner (lowest column and row) of leaf, where its draw starts.
    u32 LeafCornerVertex(u32 leaf) const;
    // Every index pattern into out, filling LodStart and LodCount.
    void BuildIndexPatterns(GArray<u32>& out);
    // The vertices of the grid, VERTEX_FLOATS floats each.
    void BuildVertices(GArray<float>& out) const;
    // The normal map's RGBA8 pixels, (Width - 1) x (Height - 1).
    void BuildNormalPixels(GArray<u32>& out) const;

    // Culls with the live camera; true when any leaf is visible.
    bool PrepareDraw(bool orthographic);
    // Levels of the visible leaves from point, out to farDistance.
    void UpdateLod(const Vec3& point, float farDistance);
    // (Re)creates both buffers, the index patterns, the vertices and the normal map.
    void BuildBuffers();
    // Refills the vertex buffer from heights and regenerates the normal map.
    void BuildVertexBuffer();
    // World matrix, program, uniforms, textures and buffers of a draw.
    void BindDrawState(bool skipProgram, bool bindDetailN);
    // Draws every visible leaf.
    void DrawLeaves();
    // The lit draw: prepare, bind, draw, unbind.
    void Draw();

    // Adds strength (render units, negative lowers) weighted by the brush around point; heights stay in 0..1.
    void BrushRaiseLower(const Vec3& point, float radius, float curve, float strength, int use3D);
    // Pulls the heights around point towards their weighted mean by the blend factor strength; heights stay in 0..1.
    void BrushFlatten(const Vec3& point, float radius, float curve, float strength, int use3D);
    // Draws the brush's cells as a wireframe coloured by weight, with the "ColorOnly" program.
    void DrawBrushFootprint(const Vec3& point, float radius, float curve, int use3D);

private:
    void SetLevels(const Vec3& point, float farDistance);
};
