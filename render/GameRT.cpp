/*
 * Builds off-screen framebuffers and switches drawing between them and the window. Create
 * allocates the attachments, hooks them to a new framebuffer, has it checked while bound, then
 * returns to the window. Begin and End share one bind step and the GLastFBOs stack, so nested
 * passes return to the enclosing target. Destroying a target takes it off that stack before its GL
 * objects go.
 */
#include "render/GameRT.h"

#include <GL/glew.h>

GList<GRenderTarget*> GLastFBOs;

// Checks whatever is bound to GL_FRAMEBUFFER at the call, so it must run before Create binds the
// window again. The parameters serve only the message.
void RT_CheckComplete(s32 width, s32 height, s32 depthRequired, s32 depthAsTexture, s32 depthFormat,
                      s32 colorRequired, s32 mips)
{
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
        C_FatalError("Requested frame buffer is not supported, game will not run on your PC.\n\n"
                     "\t\t\t\t\t If the game might have failed instead, here's the GL FBO status code: %d\n"
                     "\t\t\t\t\t If you think you can convince the developer to change the code for you, "
                     "here's the buffer request data:\t\t\t\t\t Width: %d, Height: %d, Format: %d, "
                     "DepthRequired: %d, DepthAsTexture: %d, DepthFormat: %d, ColorRequired: %d, Mips: %d",
                     (int)status, width, height, 1, depthRequired, depthAsTexture, depthFormat,
                     colorRequired, mips);
}

static void SetColorBuffers(const GRenderTarget& target)
{
    // Some GL versions report a depth-only framebuffer as incomplete while its draw or read buffer
    // names an empty colour attachment, so Create calls this before the completeness check.
    if (target.ColorTexture == 0)
    {
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
    }
}

static void MakeColorTexture(GRenderTarget& rt, s32 mips)
{
    glGenTextures(1, &rt.ColorTexture);
    glBindTexture(GL_TEXTURE_2D, rt.ColorTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // mips selects the filter alone; storage is made for level 0. With the mipmap filter GL treats
    // the texture as incomplete until the lower levels exist.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mips ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, rt.Width, rt.Height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void RT_MakeDepthTexture(GRenderTarget& rt, u32 internalFormat, u32 type)
{
    glGenTextures(1, &rt.DepthTexture);
    glBindTexture(GL_TEXTURE_2D, rt.DepthTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_NONE);
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, rt.Width, rt.Height, 0, GL_DEPTH_COMPONENT, type,
                 nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
}

static void MakeDepthBuffer(GRenderTarget& rt)
{
    glGenRenderbuffers(1, &rt.DepthBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, rt.DepthBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT, rt.Width, rt.Height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
}

void GRenderTarget::Create(s32 width, s32 height, s32 depthRequired, s32 depthAsTexture, s32 depthFormat,
                           s32 colorRequired, s32 mips)
{
    bool FB = colorRequired != 0;
    bool Depth = depthRequired != 0;
    G_ASSERT(FB || Depth);
    // A second Create without Destroy would overwrite the GL names and leak the objects.
    G_ASSERT(FrameBuffer == 0);
    // The helpers below size their storage from these fields, so they are set first.
    Width = width;
    Height = height;
    if (colorRequired)
        MakeColorTexture(*this, mips);
    // Both cases ask for 16-bit storage; depthFormat changes only the type argument: 12 gives
    // GL_FLOAT, 0 gives GL_UNSIGNED_BYTE.
    if (depthRequired && depthAsTexture)
        RT_MakeDepthTexture(*this, GL_DEPTH_COMPONENT16, depthFormat == RT_DEPTH_FLOAT ? GL_FLOAT : GL_UNSIGNED_BYTE);
    if (depthRequired && !depthAsTexture)
        MakeDepthBuffer(*this);

    glGenFramebuffers(1, &FrameBuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, FrameBuffer);
    if (colorRequired)
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, ColorTexture, 0);
    if (depthRequired && depthAsTexture)
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, DepthTexture, 0);
    if (depthRequired && !depthAsTexture)
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, DepthBuffer);
    SetColorBuffers(*this);

    RT_CheckComplete(width, height, depthRequired, depthAsTexture, depthFormat, colorRequired, mips);

    // The stack is not consulted here, so a Create between another target's Begin and End leaves
    // drawing directed at the window.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!colorRequired)
    {
        glDrawBuffer(GL_BACK);
        glReadBuffer(GL_BACK);
    }
}

static void Bind(const GRenderTarget& target)
{
    glBindFramebuffer(GL_FRAMEBUFFER, target.FrameBuffer);
    // The viewport is context state, not part of the framebuffer, so each switch must set it
    // again.
    glViewport(0, 0, target.Width, target.Height);
    SetColorBuffers(target);
}

void GRenderTarget::Begin()
{
    GLastFBOs.PushBack(this);
    Bind(*this);
}

void GRenderTarget::End()
{
    if (GLastFBOs.count == 0 || GLastFBOs.Top() != this)
        C_AssertFailed("GLastFBOs.Top() == this", __FILE__, __LINE__);
    GLastFBOs.Remove(GLastFBOs.last);
    if (GLastFBOs.count > 0)
    {
        Bind(*GLastFBOs.Top());
        return;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, C_WINDOW_WIDTH, C_WINDOW_HEIGHT);
}

// Takes target off the stack wherever it sits. At the top, End also rebinds what lies below;
// deeper down only the entry goes, because another target is bound. With A then B stacked,
// destroying A leaves B in use, and B's End returns to the window.
static void Unstack(GRenderTarget* target)
{
    if (GLastFBOs.count > 0 && GLastFBOs.Top() == target)
    {
        target->End();
        return;
    }
    for (GListNode<GRenderTarget*>* node = GLastFBOs.first; node; node = node->next)
    {
        if (node->obj == target)
        {
            GLastFBOs.Remove(node);
            return;
        }
    }
}

void GRenderTarget::Destroy()
{
    if (FrameBuffer)
    {
        // Deleting a bound framebuffer makes GL fall back to the window without restoring the
        // viewport or the enclosing target, so the stack is unwound first.
        Unstack(this);
        glDeleteFramebuffers(1, &FrameBuffer);
        FrameBuffer = 0;
    }
    if (DepthBuffer)
    {
        glDeleteRenderbuffers(1, &DepthBuffer);
        DepthBuffer = 0;
    }
    if (DepthTexture)
    {
        glDeleteTextures(1, &DepthTexture);
        DepthTexture = 0;
    }
    if (ColorTexture)
    {
        glDeleteTextures(1, &ColorTexture);
        ColorTexture = 0;
    }
    Width = 0;
    Height = 0;
}
