/*
 * The level file: "KVMF", then one record per line (terrain, scene, entity,
 * geomesh) of blank-separated key=value items. Lines that hold only blanks are
 * skipped wherever they stand. Every read failure of the file itself is fatal;
 * malformed values only take the tokenizer's failure values.
 *
 * The writer saves the entities of the level file and of the editor, not the
 * trees the game spawned. With a sculpted terrain it also writes the heights
 * as an 8-bit grey PNG and a terrain description naming it and the terrain's
 * four detail textures, and the level's terrain record names that description.
 * All of a save lands or none of it: every file is written to a temporary file
 * beside it first, and a rename that fails puts back the files renamed before
 * it. What a killed save left (.tmp, .old) is removed by the next save.
 */
#include "world/GameLevel.h"
#include "core/Error.h"
#include "core/TextReader.h"
#include "render/GameMesh.h"
#include "world/GameTerrain.h"

#include <IL/il.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <sys/stat.h>
#include <unistd.h>

// The keys a settings record knows, also those it reads nothing for (raypwr).
static const char* const kTerrainKeys[] = {"file", "sx", "sy", "sz", "random", nullptr};
static const char* const kSceneKeys[] = {"winda", "windp", "windr", "grava", "gravp", "gravr", "lda",
                                         "ldp",   "lcr",   "lcg",   "lcb",   "cldam", "sky",   "raypwr",
                                         "fcr",   "fcg",   "fcb",   "fdist", "fexp",  "skfam", "skfexp",
                                         "cldst", nullptr};

struct SFloatKey
{
    const char* key;  // the item's key
    float* field;     // the setting it sets
};

static bool Level_IsKey(const char* const* keys, const char* word, u32 length)
{
    for (; *keys; keys++)
        if (strlen(*keys) == length && memcmp(*keys, word, length) == 0)
            return true;
    return false;
}

// A path value. Empty when the line ends first or when the next item is itself
// an item of one of keys: the writer writes an empty path as "key= ".
static GString Level_ReadPath(const GString& text, s32& pos, const char* const* keys)
{
    if (F_IsLineEnd(text, pos))
        return GString();
    s32 at = pos < 0 ? 0 : pos;
    s32 length = (s32)text.Size();
    while (at < length && (text[at] == ' ' || text[at] == '\t'))
        at++;
    s32 word = at;
    while (at < length && F_IsAlpha(text[at]))
        at++;
    if (at > word && at < length && text[at] == '=' && Level_IsKey(keys, text.data + word, (u32)(at - word)))
        return GString();
    return F_ReadString(text, pos, F_IsNameChar);
}

// Reads the value of one known key of a terrain or scene record; false for another key.
static bool Level_ReadSettingsItem(const GString& key, bool terrain, SLevelSettings& s, const GString& text,
                                   s32& pos)
{
    const SFloatKey terrainFloats[] = {
        {"sx", &s.TerrainSize.x}, {"sy", &s.TerrainSize.y}, {"sz", &s.TerrainSize.z}, {nullptr, nullptr}};
    const SFloatKey sceneFloats[] = {
        {"winda", &s.Wind_Angle},     {"windp", &s.Wind_Pitch},       {"windr", &s.Wind_Speed},
        {"grava", &s.Gravity_Angle},  {"gravp", &s.Gravity_Pitch},    {"gravr", &s.Gravity_Strength},
        {"lda", &s.LightDir_Angle},   {"ldp", &s.LightDir_Pitch},     {"lcr", &s.LightColor.x},
        {"lcg", &s.LightColor.y},     {"lcb", &s.LightColor.z},       {"cldam", &s.CloudAmount},
        {"fcr", &s.FogColor.x},       {"fcg", &s.FogColor.y},         {"fcb", &s.FogColor.z},
        {"fdist", &s.FogDist},        {"fexp", &s.FogExp},            {"skfam", &s.SkyFog},
        {"skfexp", &s.SkyFogExp},     {"cldst", &s.ClipDist},         {nullptr, nullptr}};
    const char* const* keys = terrain ? kTerrainKeys : kSceneKeys;
    for (const SFloatKey* f = terrain ? terrainFloats : sceneFloats; f->key; f++)
    {
        if (key == GString(f->key))
        {
            *f->field = F_ReadFloat(text, pos, 1);
            return true;
        }
    }
    if (terrain && key == GString("random"))
        s.RandomSeed = F_ReadInteger(text, pos);
    else if (terrain && key == GString("file"))
        s.TerrainFile = Level_ReadPath(text, pos, keys);
    else if (!terrain && key == GString("sky"))
        s.SkyTexture = Level_ReadPath(text, pos, keys);
    else
        return false;
    return true;
}

int CLevel::ReadSettingsRecord(const GString& word, SLevelSettings& settings, const GString& text, s32& pos)
{
    bool terrain = word == GString("terrain");
    if (!terrain && !(word == GString("scene")))
        return 0;
    while (!F_IsLineEnd(text, pos))
    {
        GString key = F_ReadString(text, pos, F_IsAlpha);
        F_CheckChar(text, pos, '=');
        Level_ReadSettingsItem(key, terrain, settings, text, pos);
    }
    F_SkipLine(text, pos);
    return 1;
}

int CLevel::ReadEntityRecord(const GString& word, GArray<SEntityDef>& defs, const GString& text, s32& pos)
{
    if (!(word == GString("entity")))
        return 0;
    SEntityDef def;
    def.TypeName = F_ReadString(text, pos, F_IsIdentChar);
    while (!F_IsLineEnd(text, pos))
    {
        GString key = F_ReadString(text, pos, F_IsIdentChar);
        F_CheckChar(text, pos, '=');
        def.Properties[key] = F_ReadString(text, pos, F_IsNameChar);
    }
    defs.Insert(defs.Size(), def);
    F_SkipLine(text, pos);
    return 1;
}

int CLevel::ReadGeomeshRecord(const GString& word, const GString& text, s32& pos)
{
    if (!(word == GString("geomesh")))
        return 0;
    static const char* const kKeys[] = {"x", "y", "z", "sx", "sy", "sz", "rx", "ry", "rz", "rw", nullptr};
    GString path = F_ReadString(text, pos, F_IsNameChar);
    {
        GMesh mesh;
        mesh.LoadFromFile(path.data);
    }
    while (!F_IsLineEnd(text, pos))
    {
        GString key = F_ReadString(text, pos, F_IsAlpha);
        F_CheckChar(text, pos, '=');
        if (Level_IsKey(kKeys, key.data, key.Size()))
            F_ReadFloat(text, pos, 1);
    }
    F_SkipLine(text, pos);
    return 1;
}

int CLevel::ReadLevelFile(const char* path, SLevelSettings& settings, GArray<SEntityDef>& defs)
{
    GString text;
    if (!F_ReadTextFile(path, text))
        C_FatalError("CLevel::LoadSourceLevel - File read error - %s\n", path);
    s32 pos = 0;
    if (!(F_ReadString(text, pos, F_IsAlpha) == GString("KVMF")))
        C_FatalError("CLevel::LoadSourceLevel - Wrong file type - %s\n", path);
    F_SkipLine(text, pos);
    while (pos < (s32)text.Size())
    {
        if (F_IsLineEnd(text, pos))
        {
            F_SkipLine(text, pos);
            continue;
        }
        GString word = F_ReadString(text, pos, F_IsAlpha);
        if (!ReadSettingsRecord(word, settings, text, pos) && !ReadEntityRecord(word, defs, text, pos) &&
            !ReadGeomeshRecord(word, text, pos))
            C_FatalError("CLevel::LoadLevel - Wrong definition type %s in %s\n", word.data, path);
    }
    return 1;
}

int CLevel::LoadSourceLevel(const char* path)
{
    ReadLevelFile(path, Settings, EntityDefs);
    BuildLevel();
    return 1;
}

// Room for n "%f" values and the keys around them: no piece is ever cut.
static u32 Level_PieceMax(u32 floats, u32 pathLength = 0)
{
    return floats * GSTRING_FLOAT_TEXT + pathLength + 64;
}

void CLevel::WriteSettingsRecords(const SLevelSettings& s, GString& out)
{
    GString piece;
    out += piece.Format(Level_PieceMax(4, s.TerrainFile.Size()), "terrain file=%s sx=%f sy=%f sz=%f random=%d\n",
                        s.TerrainFile.data, s.TerrainSize.x, s.TerrainSize.y, s.TerrainSize.z, s.RandomSeed);
    out += piece.Format(Level_PieceMax(3), "scene winda=%f windp=%f windr=%f ", s.Wind_Angle, s.Wind_Pitch,
                        s.Wind_Speed);
    out += piece.Format(Level_PieceMax(3), "grava=%f gravp=%f gravr=%f ", s.Gravity_Angle, s.Gravity_Pitch,
                        s.Gravity_Strength);
    out += piece.Format(Level_PieceMax(2), "lda=%f ldp=%f ", s.LightDir_Angle, s.LightDir_Pitch);
    out += piece.Format(Level_PieceMax(3), "lcr=%f lcg=%f lcb=%f ", s.LightColor.x, s.LightColor.y, s.LightColor.z);
    out += piece.Format(Level_PieceMax(2, s.SkyTexture.Size()), "cldam=%f sky=%s raypwr=%f ", s.CloudAmount,
                        s.SkyTexture.data, s.RayPower);
    out += piece.Format(Level_PieceMax(3), "fcr=%f fcg=%f fcb=%f ", s.FogColor.x, s.FogColor.y, s.FogColor.z);
    out += piece.Format(Level_PieceMax(5), "fdist=%f fexp=%f skfam=%f skfexp=%f cldst=%f\n", s.FogDist, s.FogExp,
                        s.SkyFog, s.SkyFogExp, s.ClipDist);
}

void CLevel::StoreEntityDefs()
{
    ClearEntityDefs();
    for (u32 i = 0; i < UpdateList.Size(); i++)
    {
        CEntity* e = UpdateList[i];
        G_ASSERT(e->type);
        if (e->spawned)
            continue;
        SEntityDef def;
        def.TypeName = e->type->name;
        e->WriteProperties(def.Properties);
        EntityDefs.Insert(EntityDefs.Size(), def);
    }
}

void CLevel::WriteEntityRecords(GString& out) const
{
    for (u32 i = 0; i < EntityDefs.Size(); i++)
    {
        const SEntityDef& def = EntityDefs[i];
        out += "entity ";
        out += def.TypeName;
        GMapIterator<GString, GString> it(def.Properties);
        for (it.Begin(); it.current; it.Next())
        {
            out += " ";
            out += it.current->key;
            out += "=";
            out += it.current->value;
        }
        out += "\n";
    }
}

// Bytes to be written to a file: the file, its contents, its temporary and backup names.
struct SSaveFile
{
    const char* path = nullptr;
    GArray<u8> bytes;
    GString temp;    // path + ".tmp": the new contents until they land
    GString backup;  // path + ".old": the old contents until every file has landed
    bool hadOld = false;
};

// What a save killed before its end may have left beside path (regular files only).
static void Level_RemoveLeftovers(const char* path)
{
    GString name;
    struct stat st;
    for (const char* suffix : {"tmp", "old"})
        if (lstat(name.Format(1024, "%s.%s", path, suffix).data, &st) == 0 && S_ISREG(st.st_mode))
            remove(name.data);
}

// Writes the bytes to path + ".tmp"; on failure nothing is left behind.
static bool Level_WriteTemp(SSaveFile& file)
{
    file.temp.Format(1024, "%s.tmp", file.path);
    FILE* f = fopen(file.temp.data, "wb");
    if (!f)
        return false;
    u32 size = file.bytes.Size();
    bool written = size == 0 || fwrite(file.bytes.data, 1, size, f) == size;
    written = fflush(f) == 0 && written;
    written = fclose(f) == 0 && written;
    if (!written)
        remove(file.temp.data);
    return written;
}

// A second name for the file at path (path + ".old"), when it is a regular file.
static bool Level_KeepOld(SSaveFile& file)
{
    file.backup.Format(1024, "%s.old", file.path);
    struct stat st;
    file.hadOld = lstat(file.path, &st) == 0 && S_ISREG(st.st_mode);
    return !file.hadOld || link(file.path, file.backup.data) == 0;
}

// Puts the file's old contents back, or removes the new file when there was none.
static void Level_RestoreOld(SSaveFile& file)
{
    if (file.hadOld)
        rename(file.backup.data, file.path);
    else
        remove(file.path);
}

static void Level_RemoveTemps(SSaveFile* files, u32 from, u32 to)
{
    for (u32 i = from; i < to; i++)
        remove(files[i].temp.data);
}

static void Level_RemoveBackups(SSaveFile* files, u32 count)
{
    for (u32 i = 0; i < count; i++)
        if (files[i].hadOld)
            remove(files[i].backup.data);
}

// Replaces every file whole, all or none: each is written to a temporary file
// beside it and its old contents get a second name; then the temporary files
// are renamed over them. When one step fails, the files renamed so far get
// their old contents back and nothing of the save is left. Returns the index
// of the file that failed, or count when all landed.
static u32 Level_WriteFilesWhole(SSaveFile* files, u32 count)
{
    for (u32 i = 0; i < count; i++)
    {
        if (Level_WriteTemp(files[i]))
            continue;
        Level_RemoveTemps(files, 0, i);
        return i;
    }
    for (u32 i = 0; i < count; i++)
    {
        if (Level_KeepOld(files[i]))
            continue;
        Level_RemoveBackups(files, i);
        Level_RemoveTemps(files, 0, count);
        return i;
    }
    for (u32 i = 0; i < count; i++)
    {
        if (rename(files[i].temp.data, files[i].path) == 0)
            continue;
        for (u32 j = i; j-- > 0;)
            Level_RestoreOld(files[j]);
        Level_RemoveTemps(files, i, count);
        Level_RemoveBackups(files, count);
        return i;
    }
    Level_RemoveBackups(files, count);
    return count;
}

static void Level_SetBytes(GArray<u8>& bytes, const char* data, u32 size)
{
    bytes.Resize(size);
    if (size)
        memcpy(bytes.data, data, size);
}

// The four detail texture paths of the terrain description at path; false when it cannot be read.
static bool Level_ReadDetailPaths(const char* path, GString details[4])
{
    FILE* f = fopen(path, "r");
    if (!f)
        return false;
    char word[256];
    bool read = fscanf(f, "%255s", word) == 1;
    for (int i = 0; read && i < 4; i++)
    {
        read = fscanf(f, "%255s", word) == 1;
        details[i] = word;
    }
    fclose(f);
    return read;
}

int Level_EncodeHeightmap(const CTerrain& terrain, GArray<u8>& out)
{
    u32 count = terrain.Width * terrain.Height;
    if (count == 0 || terrain.heights.Size() != count)
        return 0;
    GArray<u8> grey;
    grey.Resize(count);
    for (u32 k = 0; k < count; k++)
    {
        float level = floorf(terrain.heights[k] * 255.0f + 0.5f);
        grey[k] = (u8)(level < 0.0f ? 0.0f : level > 255.0f ? 255.0f : level);
    }
    ILuint image;
    ilGenImages(1, &image);
    ilBindImage(image);
    int done = ilTexImage(terrain.Width, terrain.Height, 1, 1, IL_LUMINANCE, IL_UNSIGNED_BYTE, grey.data);
    if (done)
    {
        // Row 0 stays the file's first row, as the terrain reads it.
        ilRegisterOrigin(IL_ORIGIN_UPPER_LEFT);
        out.Resize(count * 2 + 65536);
        ILuint size = ilSaveL(IL_PNG, out.data, out.Size());
        out.Resize(size);
        done = size > 0;
    }
    ilDeleteImages(1, &image);
    return done;
}

int CLevel::SaveSourceLevel()
{
    SaveFailure = "";
    for (const char* path : {LEVEL_SAVE_PATH, LEVEL_SAVE_HEIGHTMAP, LEVEL_SAVE_TERRAIN})
        Level_RemoveLeftovers(path);
    SSaveFile files[3];
    u32 count = 0;
    SLevelSettings settings = Settings;
    bool sculpted = TerrainSculpted && Terrain && Terrain->Width > 0;
    if (sculpted)
    {
        GString details[4];
        if (!Level_ReadDetailPaths(Terrain->name.data, details))
        {
            SaveFailure.Format(2048, "terrain description %s cannot be read", Terrain->name.data);
            return 0;
        }
        files[0].path = LEVEL_SAVE_HEIGHTMAP;
        if (!Level_EncodeHeightmap(*Terrain, files[0].bytes))
        {
            SaveFailure = LEVEL_SAVE_HEIGHTMAP " cannot be encoded";
            return 0;
        }
        GString description;
        description.Format(2048, "%s\n%s\n%s\n%s\n%s\n", LEVEL_SAVE_HEIGHTMAP, details[0].data, details[1].data,
                           details[2].data, details[3].data);
        files[1].path = LEVEL_SAVE_TERRAIN;
        Level_SetBytes(files[1].bytes, description.data, description.Size());
        settings.TerrainFile = LEVEL_SAVE_TERRAIN;
        count = 2;
    }
    GString out = "KVMF\n";
    WriteSettingsRecords(settings, out);
    StoreEntityDefs();
    WriteEntityRecords(out);
    files[count].path = LEVEL_SAVE_PATH;
    Level_SetBytes(files[count].bytes, out.data, out.Size());
    count++;
    u32 failed = Level_WriteFilesWhole(files, count);
    if (failed < count)
    {
        SaveFailure.Format(2048, "%s cannot be written", files[failed].path);
        return 0;
    }
    if (sculpted)
    {
        Settings.TerrainFile = LEVEL_SAVE_TERRAIN;
        Terrain->name = LEVEL_SAVE_TERRAIN;
    }
    SavedFiles = "";
    for (u32 i = 0; i < count; i++)
    {
        if (i)
            SavedFiles += ", ";
        SavedFiles += files[i].path;
    }
    return 1;
}

void CLevel::ClearEntityDefs()
{
    EntityDefs.Free();
}
