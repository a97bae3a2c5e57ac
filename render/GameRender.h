/*
 * Render clients, render operations and the spatial index of render clients.
 *
 * A render client (IRenderable) is anything the level draws and the editor
 * picks. It carries the index's bookkeeping (SSpatialClient), a transform with
 * the previous step's copy for blending, and turns each of its mesh parts into
 * one SRenderOp for the render queue. SMeshClient draws one GMesh, optionally
 * skinned by a GAnimController; it owns neither.
 *
 * SSpatialGrid files every client in two structures over one box: a loose
 * octree of SSpatialNodes for plane-set queries, and a uniform grid of cells
 * for ray picks. The grid lists a client in every cell of its box's cell range
 * when at least one of the box's two corners lies inside the grid. Before each
 * query the caller adds 1 to g_QueryStamp; a query marks every client it
 * examines with the stamp and so reports a client at most once. A client must
 * be removed before its index box changes and added again afterwards.
 * The cell lists themselves are the index's own: render/SpatialIndex.h.
 */
#pragma once
#include "core/GMath.h"
#include "core/GTemplate.h"

struct GMesh;
struct GAnimController;
struct IRenderable;
struct SSpatialNode;
struct SSpatialCell;   // render/SpatialIndex.h
struct SSpatialCells;  // render/SpatialIndex.h

#define CLIENT_TYPE_MESH 5   // SMeshClient
#define CLIENT_TYPE_LIGHT 8  // ILightClient

// Render flag bits of a client, copied into each of its operations.
#define RENDER_NOT_QUEUED 0x01     // the operation is not queued
#define RENDER_TRANSLUCENT 0x02    // blended and sorted back to front
#define RENDER_ADDITIVE 0x04       // blended (one, one)
#define RENDER_INV_DST_COLOR 0x10  // blended (one minus destination colour, one)
#define RENDER_NO_LIGHT_PASS 0x20  // skipped in the light-client passes
#define RENDER_NO_CLIP_PASS 0x40   // skipped in the clip pass

// Bit 0 of the pass flags given to GetPartCount and GetRenderOp.
#define RENDER_PASS_SHADOW 1

#define CLIENT_MAX_MATRICES 64      // most matrices GetMatrices may write
#define CLIENT_DRAW_DISTANCE 500.0f // clients farther from the view origin are not drawn
#define SPATIAL_MAX_PLANES 32       // most planes a plane query takes

extern u64 g_QueryStamp;  // process-wide query stamp, 0 at start
extern Vec3 g_ViewOrigin; // eye of the frame being drawn: distances and levels of detail

// One octree node that lists a client, with the list entry that holds it.
struct SSpatialNodeRef
{
    SSpatialNode* Node;                  // the node
    GListNode<IRenderable*>* Entry;      // the node's entry for the client
};

// The spatial index's bookkeeping inside every client.
struct SSpatialClient
{
    u32 Type;                           // CLIENT_TYPE_*, 0 for none
    u64 QueryStamp;                     // stamp of the last plane query that examined the client
    AABB Box;                           // world box the index files the client under
    GArray<SSpatialNodeRef> NodeRefs;   // every node that lists the client
    float CellMin[3];                   // cell coordinates of Box.min
    float CellMax[3];                   // cell coordinates of Box.max
    u32 InGrid;                         // 1 while linked into grid cells

    SSpatialClient();
};

// One draw of one mesh part at one level of detail.
struct SRenderOp
{
    u8 Flags;              // the client's render flags
    uintptr_t BatchId;     // equal for consecutive draws of one mesh part
    GString PS;            // pixel shader name
    GString VS;            // vertex shader name
    u32 VertexBuffer;      // GL vertex buffer
    u32 IndexBuffer;       // GL index buffer of the level of detail
    u8 VertexStride;       // bytes per vertex
    u32 IndexCount;        // indices drawn
    s32 PosOffset;         // byte offsets into the vertex buffer; -1 for none
    s32 Tex0Offset;
    s32 NormalOffset;
    s32 Tex1Offset;        // the vertex's second direction, three floats
    s32 ColorOffset;
    s32 IndexOffset;       // byte offset into the index buffer; -1 draws nothing
    u32 Texture0;          // GL texture of the first slot, 0 for none
    u32 Texture1;          // GL texture of the second slot, 0 for none
    u16 DepthKey;          // 0..32767, the distance over the camera's far distance
    u32 SkinBuffer;        // GL skin buffer, 0 when not skinned
    u8 SkinStride;         // bytes per skin record
    s32 WeightsOffset;     // byte offsets into the skin buffer; -1 when not skinned
    s32 IndicesOffset;
    u64 SortKey;           // written by the render queue

    SRenderOp();

    // The queue's order: translucency, pixel shader name length, vertex buffer,
    // texture 0, opacity, then depth (front to back opaque, back to front translucent).
    static u64 GetSortKey(const SRenderOp* op);
};

struct IRenderable : SSpatialClient
{
    float Blend;          // render blend between the previous (0) and current (1) step
    u64 MeshQueryStamp;   // stamp of the last mesh query that examined the client
    Vec3 PrevPosition;
    Vec3 Position;
    Quat PrevRotation;
    Quat Rotation;
    Vec3 PrevScale;
    Vec3 Scale;

    IRenderable();

    virtual Vec3 GetPosition() const;
    // The Set operations write current and previous alike: no blending to the new value.
    virtual void SetPosition(const Vec3& p);
    virtual Quat GetRotation() const;
    virtual void SetRotation(const Quat& q);
    virtual Vec3 GetScale() const;
    virtual void SetScale(const Vec3& s);
    // Operations the pass flags ask for: GetRenderOp is called for parts 0 to the count - 1.
    virtual u32 GetPartCount(u32 flags) const = 0;
    // Fills op for part; false (op untouched) when the part is not drawn.
    virtual bool GetRenderOp(u32 flags, u32 part, SRenderOp* op) const = 0;
    // Uploads the part's uniforms to program, which is current.
    virtual void SetShaderParams(u32 part, u32 program) const = 0;
    virtual AABB GetAABB() const = 0;
    // True on a hit, with the distance in distance when it is not null.
    virtual bool RayCast(const Ray& ray, float* distance) const = 0;
    // Writes the blended matrices the draw uploads as "WorldMatrix"; returns their count.
    virtual u32 GetMatrices(Mat4* out) const = 0;
    // Brings the animation pose to the blend factor.
    virtual void UpdatePose();

    // Previous position, rotation and scale = the current ones.
    void StorePrevTransform();
};

// A light client: recognised by the index and the level; no class of the game makes one.
struct ILightClient : IRenderable
{
    u64 LightQueryStamp;  // stamp of the last light query that examined the client

    ILightClient();
};

// A client that draws one mesh.
struct SMeshClient : IRenderable
{
    u8 Flags;                          // render flags, copied into every operation
    GMesh* Mesh;                       // the drawn mesh, not owned
    GAnimController* AnimController;   // skins the mesh when set, not owned
    AABB WorldBox;                     // the mesh's box under the current transform
    AABB LocalBox;                     // the mesh's own box, cached

    SMeshClient();

    // Beyond the draw distance: 0 in the shadow pass, else 1 (declined by GetRenderOp).
    u32 GetPartCount(u32 flags) const override;
    bool GetRenderOp(u32 flags, u32 part, SRenderOp* op) const override;
    void SetShaderParams(u32 part, u32 program) const override;
    AABB GetAABB() const override;
    // Against the mesh under the current, not blended, transform.
    bool RayCast(const Ray& ray, float* distance) const override;
    // One world matrix, or one skinning matrix per bone of an animated mesh.
    u32 GetMatrices(Mat4* out) const override;
    void UpdatePose() override;

    // T x R x S of the blended (interpolate) or the current transform.
    void ComputeWorldMatrix(Mat4* out, bool interpolate) const;
    // refreshCache: LocalBox from the mesh. useCachedBox: WorldBox = LocalBox under
    // the current transform; else the parts' points under it.
    void UpdateBounds(bool useCachedBox, bool refreshCache);
    // Length of the distance vector from g_ViewOrigin to WorldBox.
    float ViewDistance() const;
};

struct SSpatialNode
{
    float MinSize;                  // the node splits only while its volume exceeds MinSize cubed
    AABB Box;                       // the node's box
    SSpatialNode* Children[8];      // all null or all set; bit 0, 1, 2 of i: upper half in x, y, z
    GList<IRenderable*> Clients;    // the clients of the subtree and those that stopped here

    SSpatialNode(const AABB& box, float minSize);
    ~SSpatialNode();  // deletes the subtree

    // Creates the eight children; false when the node is too small to split.
    bool Split();
    // Files the piece box of a client whose whole box is fullBox under this node;
    // appends a reference to every node it reaches, children before parents.
    void Insert(const AABB& box, const AABB& fullBox, GArray<SSpatialNodeRef>& refs);

    // Appends the clients inside every plane (n.p - d <= 0) to results.
    void QueryPlanes(GArray<IRenderable*>& results, const Plane* planes, u32 count);
    // The same for mesh clients, stamped in MeshQueryStamp.
    void QueryPlanesMeshes(GArray<IRenderable*>& results, const Plane* planes, u32 count);
    // The same for light clients, stamped in LightQueryStamp.
    void QueryPlanesLights(GArray<IRenderable*>& results, const Plane* planes, u32 count);
    // Every client of the node's own list that the same filters pass, without a plane test.
    void CollectAll(GArray<IRenderable*>& results);
    void CollectAllMeshes(GArray<IRenderable*>& results);
    void CollectAllLights(GArray<IRenderable*>& results);
};

// What a ray pick collects.
struct SPickState
{
    GMap<float, IRenderable*> PickMap{1};  // hit distance -> client; the first entry is the nearest
    float PickLightRadius = 5.0f;          // sphere radius light clients are picked with
    u32 PickStepLimit = 0;                 // once a hit is held, stop at the first client past this step
};

struct SSpatialGrid
{
    SSpatialCells* Cells; // the cell lists, owned
    AABB Bounds;          // the indexed box
    float Dims[3];        // cells along x, y and z (whole numbers)
    SSpatialNode* Root;   // the octree, null before Init

    SSpatialGrid();
    ~SSpatialGrid();
    SSpatialGrid(const SSpatialGrid&) = delete;
    SSpatialGrid& operator=(const SSpatialGrid&) = delete;

    // Replaces cells and tree with empty ones over bounds (each axis at least 2
    // wide around its centre) with dims cells per axis.
    void Init(const AABB& bounds, const float dims[3]);
    // Frees the cells; allocates trunc(x*y*z) empty ones unless all three are 0.
    void SetDimensions(const float dims[3]);
    // Registers a client whose Box is set.
    void AddClient(IRenderable* client);
    // Unregisters it; a cell of its range that does not hold it is fatal.
    void RemoveClient(IRenderable* client);
    // Frees the cells and deletes the tree.
    void Destroy();

    // The index's own steps, open to its tests and benchmarks.
    // The cell of p, clamped into the grid; true when p lies inside (the maximum faces are outside).
    bool GetCellCoords(const Vec3& p, float out[3]) const;
    // The cell at whole-number coordinates k; beyond the cells is fatal.
    SSpatialCell& GetCell(const float k[3]);

    // Hands the clients of every cell the ray crosses to RayPickVisitor, cell by
    // cell from the origin's; 0 when the origin lies outside the grid or the
    // direction is zero, else 1.
    int RayWalk(const Ray& ray, SPickState& pick);
    // Ray-casts client, keeping a hit nearer than every held one; false: stop the walk.
    static bool RayPickVisitor(u32 step, const Ray& ray, SPickState& pick, IRenderable* client);

private:
    // Hands the clients of cell c to the visitor; false when it stopped the walk.
    bool VisitCell(const int c[3], u32 step, const Ray& ray, SPickState& pick);
};
