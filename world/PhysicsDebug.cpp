/*
 * Debug lines of the physics world.
 */
#include "world/PhysicsDebug.h"
#include "render/GameRender.h"
#include "render/GameShader.h"
#include "world/Physics.h"

#include <GL/glew.h>

// Turns the line requests of the physics library's debug drawing into GL segments, one draw call
// per line. Phy_DrawDebugWorld makes the program and its matrices current first; debugDrawWorld
// then calls back into the drawer, where drawLine scales to render units, drops far lines and
// draws at once. The world must exist by then.
PhyDebugDraw g_PhyDebugDraw;

static const float kFarSquared = 250000.0f;  // 500 render units

// One vertex of a debug line: render-unit position, then RGBA bytes.
struct SPhyDebugVertex
{
    float x, y, z;
    u32 colour;
};
// The size is also the stride: GL finds the colour at byte 12 and the second vertex at byte 16.
static_assert(sizeof(SPhyDebugVertex) == 16, "debug vertices are 16 bytes");

void PhyDebugDraw::drawLine(const btVector3& from, const btVector3& to, const btVector3& color)
{
    Vec3 start = {from.x() * 50.0f, from.y() * 50.0f, from.z() * 50.0f};
    Vec3 d = start - g_ViewOrigin;
    // Only the start counts: a line that begins 600 units away and ends at the eye is dropped.
    if (Vec3_Dot(d, d) > kFarSquared)
        return;
    u32 colour = Vec4_ToRGBA8({color.x(), color.y(), color.z(), 1.0f});
    SPhyDebugVertex line[2] = {
        {start.x, start.y, start.z, colour},
        {to.x() * 50.0f, to.y() * 50.0f, to.z() * 50.0f, colour},
    };
    // Both pointers are client memory, so no GL_ARRAY_BUFFER may be bound here.
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(SPhyDebugVertex), &line[0].x);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(SPhyDebugVertex), &line[0].colour);
    glDrawArrays(GL_LINES, 0, 2);
    glDisableClientState(GL_COLOR_ARRAY);
}

void PhyDebugDraw::drawContactPoint(const btVector3& pointOnB, const btVector3& normalOnB, btScalar distance,
                                    int lifeTime, const btVector3& color)
{
    // A negative distance, as for penetrating bodies, draws against the normal.
    drawLine(pointOnB, pointOnB + normalOnB * distance, color);
}

void PhyDebugDraw::reportErrorWarning(const char* warningString)
{
}

void PhyDebugDraw::draw3dText(const btVector3& location, const char* textString)
{
}

void PhyDebugDraw::setDebugMode(int debugMode)
{
    mode = debugMode;
}

int PhyDebugDraw::getDebugMode() const
{
    // The library reads this to choose which kinds of lines it emits.
    return mode;
}

void Phy_DrawDebugWorld()
{
    G_ASSERT(g_PhyWorld);
    GArray<const char*> noDefines;
    u32 program = Shader_GetProgram("ColorOnly", "ColorOnly", noDefines);
    glUseProgram(program);
    Shader_SetViewMatrix(program);
    Shader_SetProjectionMatrix(program);
    g_PhyWorld->debugDrawWorld();
}
