/*
 * The sky: a textured sphere of radius 100 around the eye, drawn with the
 * view's rotation only. Texture 0 draws nothing. The level releases the
 * texture and frees the sphere when it is destroyed.
 */
#pragma once
#include "core/GMath.h"
#include "core/GString.h"
#include "render/Draw2D.h"

struct CSky
{
    u32 program = 0;                 // the "Sky" program
    u32 texture = 0;                 // from the texture storage; 0: no sky
    STexVertex* vertices = nullptr;  // Draw_GenSphere(100), owned
    int count = 0;                   // vertices

    // Releases what is held, then loads the texture and builds the sphere.
    void Load(const GString& name);
    // Draws the sphere turned by rotation under the view's rotation.
    void Draw(const Quat& rotation);
    // Releases the texture and frees the sphere.
    void Free();
};
