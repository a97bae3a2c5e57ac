/*
 * Render targets: an off-screen framebuffer object with an optional RGBA8
 * colour texture and an optional depth attachment (a texture or a render
 * buffer), and the process-wide stack GLastFBOs of the targets bound now.
 *
 * Begin binds a target and pushes it; End pops the top and rebinds the target
 * below or, on an empty stack, the window with its full viewport. A target owns
 * its GL objects: destroying it unbinds it when bound, deletes them and leaves
 * it empty, ready for another Create. An all-zero target is empty.
 */
#pragma once
#include "core/GTemplate.h"

#define RT_DEPTH_FLOAT 12  // DepthFormat that allocates the depth texture with float data

struct GRenderTarget
{
    u32 ColorTexture = 0;  // RGBA8 colour attachment, 0 without colour
    u32 DepthTexture = 0;  // depth attachment held in a texture, or 0
    u32 DepthBuffer = 0;   // depth attachment held in a render buffer, or 0
    u32 FrameBuffer = 0;   // the framebuffer object, 0 until created
    s32 Width = 0;         // pixels
    s32 Height = 0;        // pixels

    GRenderTarget() = default;
    GRenderTarget(const GRenderTarget&) = delete;
    GRenderTarget& operator=(const GRenderTarget&) = delete;
    ~GRenderTarget() { Destroy(); }

    // Makes the GL objects of an empty target; leaves the window's framebuffer bound.
    void Create(s32 width, s32 height, s32 depthRequired, s32 depthAsTexture, s32 depthFormat,
                s32 colorRequired, s32 mips);
    // Binds the target and pushes it on GLastFBOs.
    void Begin();
    // Pops the target, which must be the top, and rebinds the one below or the window.
    void End();
    // Releases the GL objects (unbinding the target first); an empty target stays empty.
    void Destroy();
};

// Fatal unless the bound framebuffer is complete; the message lists the request.
// A nearest-filtered, edge-clamped depth texture of rt's size, without comparison, into
// rt.DepthTexture: internalFormat and type as glTexImage2D takes them.
void RT_MakeDepthTexture(GRenderTarget& rt, u32 internalFormat, u32 type);
void RT_CheckComplete(s32 width, s32 height, s32 depthRequired, s32 depthAsTexture, s32 depthFormat,
                      s32 colorRequired, s32 mips);

// The targets bound now; the last node is the one in use.
extern GList<GRenderTarget*> GLastFBOs;
