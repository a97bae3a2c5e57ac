// Animation files (ANF): the parser, then every track sampled over and past
// its length, looped and clamped, as playback samples it.
#include "tests/fuzz/FuzzHarness.h"
#include "render/AnimFile.h"

#include <cmath>
#include <cstring>

// Samples each track at six multiples of the length, both clamped and looped: with a length of 2
// the times run from -3 to 9.5, so both ends are overstepped.
static void Fuzz_Sample(const GAnimation& anim)
{
    static const float kTimes[] = {-1.5f, 0.0f, 0.25f, 0.5f, 1.0f, 4.75f};
    GMapIterator<GString, GAnimTrack> it(anim.Tracks);
    for (it.Begin(); it.current; it.Next())
    {
        const GAnimTrack& track = it.current->value;
        G_ASSERT(track.Keys.Size() > 0 && track.Time == anim.Length);
        // Starts at 1 because each key is compared with the one before; equal times are allowed, a
        // step back is not.
        for (u32 k = 1; k < track.Keys.Size(); k++)
            G_ASSERT(track.Keys[k - 1].Time <= track.Keys[k].Time);
        for (float f : kTimes)
            for (int loop = 0; loop < 2; loop++)
            {
                Quat q;
                float weight;
                // The bone name comes from the track map itself, so the lookup must succeed at
                // every time.
                G_ASSERT(anim.SampleBone(it.current->key, f * anim.Length, loop != 0, q, weight));
            }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz_Read([&] {
        GArray<u8> bytes;
        bytes.Resize((u32)size);
        if (size)
            memcpy(bytes.data, data, size);
        GAnimation anim;
        EAnimFileStatus status = Anim_ParseFile(bytes, anim);
        if (status == ANIMFILE_OK)
        {
            // Checked before sampling, since Fuzz_Sample scales its times by the length; a zero
            // length would fold them all into 0.
            G_ASSERT(std::isfinite(anim.Length) && anim.Length > 0);
            Fuzz_Sample(anim);
        }
        else
            Anim_FileStatusText(status);
    });
    return 0;
}
