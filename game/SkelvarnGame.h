/*
 * The game object behind IGame. For now it only clears the window each frame.
 */
#pragma once
#include "core/IGame.h"

class SkelvarnGame : public IGame
{
public:
    void Init() override;
    void Shutdown() override;
    void Update(float time, float step) override;
    void Render(float alpha) override;
};
