// Weight files (.wts): the line parser over an animation whose tracks are the
// rider's bone names; every weight it sets must lie in 0..1.
#include "tests/fuzz/FuzzHarness.h"
#include "render/AnimFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char* const kBones[] = {"Hips", "Spine", "Chest", "Head", "HandL", "HandR", "FootL", "FootR", "_1"};
    Fuzz_Read([&] {
        GAnimation anim;
        anim.Length = 1.0f;
        for (const char* bone : kBones)
            anim.Tracks[GString(bone)].Time = 1.0f;
        Anim_ParseWeights(Fuzz_String(data, size), anim);
        GMapIterator<GString, GAnimTrack> it(anim.Tracks);
        for (it.Begin(); it.current; it.Next())
            G_ASSERT(it.current->value.Weight >= 0.0f && it.current->value.Weight <= 1.0f);
        Anim_WeightPath((const char*)Fuzz_String(data, size).data);
    });
    return 0;
}
