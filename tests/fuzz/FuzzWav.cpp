// WAV sounds: the sound system's load of a WAV file into an emitter.
#include "tests/fuzz/FuzzSound.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    Fuzz_OpenSound();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz_WriteFile("input.wav", data, size);
    Fuzz_PlaySound("input.wav", [](CSoundEmitter& e) { e.Play(); });
    return 0;
}
