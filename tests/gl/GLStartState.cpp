/*
 * Copies a table of plain globals byte for byte and later writes them back, so that tests sharing
 * one process can start alike. Capture appends the bytes of each kValues entry to s_Captured, and
 * Restore walks the same table in the same order, so the buffer needs no stored offsets. Globals
 * outside the table are reset by calls, and the GL context by GLStartState_ResetGL. Capture must
 * run once before the first Restore, which also needs a current GL context.
 */
#include "tests/gl/GLStartState.h"
#include "core/Events.h"
#include "core/GLState.h"
#include "core/IGame.h"
#include "core/Platform.h"
#include "game/GameState.h"
#include "render/Camera.h"
#include "render/GUI.h"
#include "render/GameRT.h"
#include "render/GameRender.h"
#include "render/GameShader.h"
#include "render/Texture.h"
#include "world/GameLevel.h"

#include <GL/glew.h>
#include <cstring>
#include <type_traits>
#include <vector>

namespace
{

struct SStartValue
{
    void* address;
    size_t size;
};

// Taking v by reference keeps an array an array, so sizeof covers its elements and not just a
// pointer.
template <class T>
SStartValue Value(T& v)
{
    static_assert(std::is_trivially_copyable<T>::value, "a start value is copied byte by byte");
    return {&v, sizeof(v)};
}

// Every plain process-wide value a test may change; the text ones are put back by hand.
const SStartValue kValues[] = {
    Value(g_WorldMatrix),   Value(g_ViewMatrix),     Value(g_ProjectionMatrix), Value(g_ShadowMatrix),
    Value(g_ShadowMapTex),  Value(g_ProjMapTex),     Value(g_ClipPlane),        Value(g_FogColor),
    Value(g_FogData),       Value(GCurLight),        Value(g_LightPos),         Value(g_LightDir),
    Value(g_AmbientColor),  Value(g_LightColor),     Value(g_LightTransDist),   Value(g_Camera),
    Value(g_CamPrevState),  Value(g_CamCurState),    Value(g_ViewOrigin),       Value(g_DrawPhysicsDebug),
    Value(g_DrawOctreeDebug), Value(g_Keys),         Value(g_PrevKeys),         Value(g_MouseLeft),
    Value(g_PrevMouseLeft), Value(g_MouseRight),     Value(g_PrevMouseRight),   Value(g_MouseX),
    Value(g_MouseY),        Value(g_PrevMouseX),     Value(g_PrevMouseY),       Value(g_QuitRequested),
    Value(g_MouseCaptured), Value(g_GameState),      Value(g_IntroTimer),       Value(g_LastDt),
    Value(g_TreesCut),      Value(g_TimeLeft),       Value(g_LevelIndex),       Value(g_Paused),
};

std::vector<u8> s_Captured;  // the bytes of kValues in order, empty until Capture

GLint GL_Integer(GLenum name)
{
    // Stays 0 if the context rejects the name, so a loop bounded by it makes no passes.
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// The GL state a fresh context has, then the program's fixed state.
void GLStartState_ResetGL()
{
    glUseProgram(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    // While a buffer is bound, GL reads array and index pointers as offsets into it, so
    // client-memory drawing needs 0 here.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    for (GLint unit = 0; unit < GL_Integer(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS); unit++)
    {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    }
    // The fixed-function enables have their own unit limit, often lower than that of the shader
    // image units above; texture coordinate arrays have a third.
    for (GLint unit = 0; unit < GL_Integer(GL_MAX_TEXTURE_UNITS); unit++)
    {
        glActiveTexture(GL_TEXTURE0 + unit);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_TEXTURE_CUBE_MAP);
    }
    glActiveTexture(GL_TEXTURE0);
    for (GLint unit = 0; unit < GL_Integer(GL_MAX_TEXTURE_COORDS); unit++)
    {
        glClientActiveTexture(GL_TEXTURE0 + unit);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    glClientActiveTexture(GL_TEXTURE0);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    for (GLint attrib = 0; attrib < GL_Integer(GL_MAX_VERTEX_ATTRIBS); attrib++)
        glDisableVertexAttribArray(attrib);
    // GL_MODELVIEW comes last so that it stays the current matrix mode, as in a new context.
    for (GLenum mode : {GL_PROJECTION, GL_TEXTURE, GL_MODELVIEW})
    {
        glMatrixMode(mode);
        glLoadIdentity();
    }
    glViewport(0, 0, C_WINDOW_WIDTH, C_WINDOW_HEIGHT);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(0, 0);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glCullFace(GL_BACK);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glLineWidth(1);
    glPointSize(1);
    glColor4f(1, 1, 1, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Runs last so that the program's own choices win over the defaults above; the clear colour
    // and the culling switch are left to it.
    C_SetFixedGLState();
}


}  // namespace

void GLStartState_Capture()
{
    G_ASSERT(s_Captured.empty());
    for (const SStartValue& v : kValues)
    {
        const u8* bytes = static_cast<const u8*>(v.address);
        s_Captured.insert(s_Captured.end(), bytes, bytes + v.size);
    }
}

void GLStartState_Restore()
{
    G_ASSERT(!s_Captured.empty());
    const u8* bytes = s_Captured.data();
    // The offset is the sum of the sizes before it: after entries of 64 and 64 bytes, the third is
    // read from 128.
    for (const SStartValue& v : kValues)
    {
        memcpy(v.address, bytes, v.size);
        bytes += v.size;
    }
    // A string owns memory, so putting its old bytes back could revive a freed pointer; it is
    // assigned instead.
    g_TypedText = "";
    C_SRand(1);  // the random sequence's start-up seed
    GUI_DestroyWidgetStates();
    Tex_ForgetFailedLoads();  // one test's failed loads are not the next one's
    GLastFBOs.Clear();
    GLStartState_ResetGL();
    // One call returns one error flag and several may be set, so it loops until none is left,
    // including those the reset itself raised.
    while (glGetError() != GL_NO_ERROR)
    {
    }
}
