/*
 * "FPSCamera": a free-flying mouse-look camera carried by a dynamic sphere.
 * It captures the mouse for its whole life and drives the live camera every
 * step: w, s, a, d move it (Left Shift doubles the speed). A saved camera
 * keeps its view: "ZAngle" holds the pitch and "Yaw" the heading.
 */
#pragma once
#include "world/Entity.h"

class btRigidBody;

class CFPSCameraEntity : public CEntity
{
public:
    float yaw;          // heading about +Z, radians from +X towards +Y; "Yaw"
    float pitch;        // radians from +Z: 0 up, pi/2 level, pi down; "ZAngle"
    btRigidBody* body;  // the sphere (radius 10) that carries the camera, owned

    explicit CFPSCameraEntity(GPropertyMap& props);
    ~CFPSCameraEntity() override;
    void Update(float dt) override;
    // The base's position, then yaw and pitch (20 bytes).
    void Serialize(FArchive& archive) override;
    // The base's keys, "ZAngle" (pitch) and "Yaw".
    void WriteProperties(GPropertyMap& props) override;

    static SEntityType* RegisterType();
    static CEntity* Create(GPropertyMap& props);
};
