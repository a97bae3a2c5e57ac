// Level files (.kvm): the reader, the entity properties of every record, and
// the writer's settings records read back: they must give the same settings
// where the format can carry them (paths present and short, numbers finite).
#include "tests/fuzz/FuzzEntity.h"
#include "world/GameLevel.h"

// Tells whether settings can survive a write and a read: every listed float must be finite, the
// terrain path 1 to 999 characters long and the sky path 1 to 399.
static bool Fuzz_Carried(const SLevelSettings& s)
{
    const float* values[] = {&s.TerrainSize.x, &s.TerrainSize.y, &s.TerrainSize.z, &s.LightDir_Angle,
                             &s.LightDir_Pitch, &s.LightColor.x, &s.LightColor.y, &s.LightColor.z,
                             &s.CloudAmount, &s.FogColor.x, &s.FogColor.y, &s.FogColor.z, &s.FogDist, &s.FogExp,
                             &s.SkyFog, &s.SkyFogExp, &s.ClipDist, &s.Wind_Angle, &s.Wind_Pitch, &s.Wind_Speed,
                             &s.Gravity_Angle, &s.Gravity_Pitch, &s.Gravity_Strength};
    for (const float* v : values)
        if (!std::isfinite(*v))
            return false;
    return s.TerrainFile.Size() > 0 && s.TerrainFile.Size() < 1000 && s.SkyTexture.Size() > 0 &&
           s.SkyTexture.Size() < 400;
}

static void Fuzz_CheckSame(const SLevelSettings& a, const SLevelSettings& b)
{
    G_ASSERT(a.TerrainFile == b.TerrainFile && a.SkyTexture == b.SkyTexture && a.RandomSeed == b.RandomSeed);
    G_ASSERT(Fuzz_Near(a.TerrainSize.x, b.TerrainSize.x) && Fuzz_Near(a.TerrainSize.y, b.TerrainSize.y) &&
             Fuzz_Near(a.TerrainSize.z, b.TerrainSize.z));
    G_ASSERT(Fuzz_Near(a.LightDir_Angle, b.LightDir_Angle) && Fuzz_Near(a.LightDir_Pitch, b.LightDir_Pitch));
    G_ASSERT(Fuzz_Near(a.FogDist, b.FogDist) && Fuzz_Near(a.ClipDist, b.ClipDist) &&
             Fuzz_Near(a.Gravity_Pitch, b.Gravity_Pitch) && Fuzz_Near(a.Gravity_Strength, b.Gravity_Strength));
}

static void Fuzz_RoundTrip(const SLevelSettings& settings)
{
    if (!Fuzz_Carried(settings))
        return;
    // The text opens with the KVMF line, and the settings records are added behind it, before the
    // whole is written as a level file.
    GString out("KVMF\n");
    CLevel::WriteSettingsRecords(settings, out);
    Fuzz_WriteFile("written.kvm", out.data, out.Size());
    SLevelSettings back;
    GArray<SEntityDef> defs;
    CLevel::ReadLevelFile("written.kvm", back, defs);
    // Only settings were written, so an entity record here would mean that a settings record was
    // misread.
    G_ASSERT(defs.Size() == 0);
    Fuzz_CheckSame(settings, back);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The level reader takes a path, so the input goes through a file in the current folder,
    // replaced on each run.
    Fuzz_WriteFile("input.kvm", data, size);
    Fuzz_Read([&] {
        SLevelSettings settings;
        GArray<SEntityDef> defs;
        CLevel::ReadLevelFile("input.kvm", settings, defs);
        for (u32 i = 0; i < defs.Size(); i++)
            Fuzz_EntityProperties(defs[i].Properties);
        // Reached only when the level and all its entity properties were read without a refusal,
        // as a refusal leaves the lambda at once.
        Fuzz_RoundTrip(settings);
    });
    // Stands outside Fuzz_Read so that it also runs after a refused input, before the next one
    // starts.
    Tex_ForgetFailedLoads();
    return 0;
}
