// Ogg Vorbis music: the stream's open, its start and up to 64 buffer fills
// (about 24 s of stereo) as the streaming update makes them.
#include "tests/fuzz/FuzzSound.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    Fuzz_OpenSound();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz_WriteFile("input.ogg", data, size);
    Fuzz_PlaySound("input.ogg", [](CSoundEmitter& e) {
        e.Play();
        for (int i = 0; i < 64 && e.FillBuffer(e.Buffers[0]) == 1; i++)
            ;
    });
    return 0;
}
