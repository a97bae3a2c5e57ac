/*
 * Render operations and their sort key.
 */
#include "render/GameRender.h"

// Builds draw operations with no buffers and with offsets of -1, then packs their state into one
// 64-bit number whose highest bits weigh most in a comparison.
SRenderOp::SRenderOp()
    : Flags(0),
      BatchId(0),
      VertexBuffer(0),
      IndexBuffer(0),
      VertexStride(0),
      IndexCount(0),
      PosOffset(-1),
      Tex0Offset(-1),
      NormalOffset(-1),
      Tex1Offset(-1),
      ColorOffset(-1),
      IndexOffset(-1),
      Texture0(0),
      Texture1(0),
      DepthKey(0),
      SkinBuffer(0),
      SkinStride(0),
      WeightsOffset(-1),
      IndicesOffset(-1),
      SortKey(0)
{
}

u64 SRenderOp::GetSortKey(const SRenderOp* op)
{
    bool translucent = (op->Flags & RENDER_TRANSLUCENT) != 0;
    // Without a vertex buffer the position offset takes the buffer's place; bit 47 keeps the two
    // kinds apart.
    u64 buffer = op->VertexBuffer ? op->VertexBuffer : (u32)op->PosOffset;
    u64 depth = op->DepthKey & 0x7FFF;
    u64 key = 0;
    if (translucent)
        key |= (u64)1 << 63;
    key |= (u64)(op->PS.Size() & 0x7FFF) << 48;
    if (op->VertexBuffer)
        key |= (u64)1 << 47;
    key |= (buffer & 0x7FFF) << 32;
    key |= (u64)(op->Texture0 & 0xFFFF) << 16;
    if (!translucent)
        key |= (u64)1 << 15;
    // Depth 100 gives 100 when opaque but 32667 when translucent, which reverses the order.
    key |= translucent ? 32767 - depth : depth;
    return key;
}
