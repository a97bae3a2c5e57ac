/*
 * Placeholders of the frame passes, the render queue and the sky, so that the
 * level links until those modules land; they draw nothing.
 */
#include "world/GameLevel.h"

int g_DrawPhysicsDebug = 0;
int g_DrawOctreeDebug = 0;

void CLevel::Render(float alpha) {}
void CLevel::RenderScene(CLevel* level, float alpha, int shadowPass) {}
void CLevel::SetupShadowCamera(CLevel* level) {}
Vec3 CLevel::LightDirection() const { return {0, 0, 1}; }
Quat CLevel::GravityFrame() const { return {0, 0, 0, 1}; }
void CLevel::DrawOctreeNode(SSpatialNode* node) {}
void CLevel::CollectVisibleLights() {}
void CLevel::RenderSpotShadowMaps(float alpha) {}
void CLevel::RenderSpotLights(float alpha, int clipPass) {}
void CLevel::CollectRenderOps(CLevel* level, int orthographic, float alpha, int queue, int passFlags) {}
void CLevel::DrawRenderOps(int clipPass, IRenderable* light, int shadowPass, int secondQueue) {}

void CSky::Load(const GString& name) {}
void CSky::Draw(const Quat& rotation) {}
void CSky::Free() {}
