/*
 * The physics world's debug lines, drawn in render units with the GL state of
 * the caller (client vertex arrays on, a colour-only program current). Lines
 * that start more than 500 render units from g_ViewOrigin are left out.
 */
#pragma once
#include <LinearMath/btIDebugDraw.h>

class PhyDebugDraw : public btIDebugDraw
{
public:
    int mode = DBG_DrawWireframe | DBG_DrawAabb | DBG_DrawContactPoints | DBG_FastWireframe;  // 0x200B

    // One GL_LINES segment from from x 50 to to x 50 in the colour, unless it starts too far away.
    void drawLine(const btVector3& from, const btVector3& to, const btVector3& color) override;
    // The line from the point to point + normal x distance.
    void drawContactPoint(const btVector3& pointOnB, const btVector3& normalOnB, btScalar distance,
                          int lifeTime, const btVector3& color) override;
    void reportErrorWarning(const char* warningString) override;
    void draw3dText(const btVector3& location, const char* textString) override;
    void setDebugMode(int debugMode) override;
    int getDebugMode() const override;
};

extern PhyDebugDraw g_PhyDebugDraw;  // the world's debug drawer

// Makes the "ColorOnly" program current with the view and projection matrices
// and draws the world's debug lines.
void Phy_DrawDebugWorld();
