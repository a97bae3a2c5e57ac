// The level file reader on small files, its fatal errors, and the settings
// writer's text read back by the reader.
#include "core/TextReader.h"
#include "tests/TestFolder.h"
#include "world/GameLevel.h"

#include <gtest/gtest.h>
#include <cfloat>
#include <string>

namespace
{

// Every definition as "Type k=v k=v" in key order, joined by "|".
std::string DefsText(const GArray<SEntityDef>& defs)
{
    // The properties sit in a map, so they come out sorted by key rather than in file order, and a
    // repeated key appears once with its last value. No definitions give an empty string.
    std::string out;
    for (u32 i = 0; i < defs.Size(); i++)
    {
        if (i)
            out += "|";
        out += defs[i].TypeName.data;
        GMapIterator<GString, GString> it(defs[i].Properties);
        for (it.Begin(); it.current; it.Next())
            out += std::string(" ") + it.current->key.data + "=" + it.current->value.data;
    }
    return out;
}

class LevelFileRead : public TempFolderTest
{
protected:
    // Both outputs outlive a single Read, so a test that reads several files has to reset them in
    // between.
    SLevelSettings settings;
    GArray<SEntityDef> defs;

    void Read(const std::string& bytes)
    {
        // The file is replaced on each call and read back under the same relative name.
        TestFolder_WriteFile("l.kvm", bytes);
        CLevel::ReadLevelFile("l.kvm", settings, defs);
    }
};

// One file text and what must come out of it. sx and sy are the terrain size, fogRed is the x
// component of the fog colour, and defs is in the form DefsText produces.
struct SReadCase
{
    const char* name;
    const char* text;
    const char* terrainFile;
    const char* sky;
    float sx, sy;
    float fogDist, fogRed, rayPower;
    const char* defs;
};

// The reader stores this value when a number can't be read. For "sx=1e3 sy=5" the terrain's x
// becomes the sentinel, while the following sy still arrives as 5.
const float kBig = F_FLOAT_SENTINEL;

// Defaults: file "", sky "", sx 0, sy 0, fdist 1000, fcr 0.5, raypwr 0.5.
const SReadCase kReadCases[] = {
    {"OnlyTheMagicWord", "KVMF", "", "", 0, 0, 1000, 0.5f, 0.5f, ""},
    {"TrailingBlankLinesAndBlanks", "KVMF\nterrain sx=5\n\n\n \t\n   ", "", "", 5, 0, 1000, 0.5f, 0.5f, ""},
    {"BlankLinesBetweenRecords", "KVMF\n\n\nterrain sx=5\n\n \t\n\nentity A k=v\n\n\n", "", "", 5, 0, 1000, 0.5f,
     0.5f, "A k=v"},
    {"MagicWordAfterBlanksAndDigits", "  12KVMF trailing words\nterrain sx=3\n", "", "", 3, 0, 1000, 0.5f, 0.5f,
     ""},
    {"SkyPathWithSlashes", "KVMF\nscene sky=Data/Textures/Sky/s.png fdist=500\n", "", "Data/Textures/Sky/s.png", 0,
     0, 500, 0.5f, 0.5f, ""},
    {"RayPowerIsNotRead", "KVMF\nscene raypwr=0.8 fcr=0.2\n", "", "", 0, 0, 1000, 0.2f, 0.5f, ""},
    {"ExponentIsNoNumber", "KVMF\nterrain sx=1e3 sy=5\n", "", "", kBig, 5, 1000, 0.5f, 0.5f, ""},
    {"IgnoredKeyLastSwallowsTheNextRecord", "KVMF\nscene raypwr=0.8\nentity Rider Position=0;0;100\n", "", "", 0,
     0, 1000, 0.5f, 0.5f, ""},
    {"EmptySkyPathAsWritten", "KVMF\nscene cldam=0.100000 sky= raypwr=0.500000 fcr=0.200000\n", "", "", 0, 0,
     1000, 0.2f, 0.5f, ""},
    {"EmptyTerrainFileAsWritten", "KVMF\nterrain file= sx=7.000000 sy=2.000000\n", "", "", 7, 2, 1000, 0.5f,
     0.5f, ""},
    {"EmptySkyPathAtTheLineEnd", "KVMF\nscene fdist=300 sky=\nentity A k=v\n", "", "", 0, 0, 300, 0.5f, 0.5f,
     "A k=v"},
    {"PathStartingWithAnotherWordIsAPath", "KVMF\nterrain file=Data/sx=1.txt sx=4\n", "Data/sx=1.txt", "", 4, 0,
     1000, 0.5f, 0.5f, ""},
    {"RiderPosition", "KVMF\nentity Rider Position=0;0;100\n", "", "", 0, 0, 1000, 0.5f, 0.5f,
     "Rider Position=0;0;100"},
    {"RepeatedKeyKeepsTheLast", "KVMF\nentity Rider Position=1;1;1 Position=2;2;2\n", "", "", 0, 0, 1000, 0.5f,
     0.5f, "Rider Position=2;2;2"},
    {"LaterRecordOverwrites", "KVMF\nterrain sx=1 file=a.txt\nterrain sx=2\n", "a.txt", "", 2, 0, 1000, 0.5f,
     0.5f, ""},
    {"CarriageReturnLineFeeds", "KVMF\r\nterrain file=T.txt sx=5\r\n\r\n\r\nentity A k=v\r\n\r\n", "T.txt", "", 5,
     0, 1000, 0.5f, 0.5f, "A k=v"},
};

TEST_F(LevelFileRead, Cases)
{
    for (const SReadCase& c : kReadCases)
    {
        SCOPED_TRACE(c.name);
        // A record changes only the fields it names, as the case with two terrain records shows,
        // where the file name survives the second one. Starting from defaults keeps values of the
        // previous case out of the comparison.
        settings = SLevelSettings();
        defs.Free();
        // The reader logs to standard output on odd input, and that text is thrown away here. Each
        // capture has to be ended before the next begins, since GoogleTest allows one at a time.
        testing::internal::CaptureStdout();
        Read(c.text);
        testing::internal::GetCapturedStdout();
        EXPECT_STREQ(settings.TerrainFile.data, c.terrainFile);
        EXPECT_STREQ(settings.SkyTexture.data, c.sky);
        EXPECT_EQ(settings.TerrainSize.x, c.sx);
        EXPECT_EQ(settings.TerrainSize.y, c.sy);
        EXPECT_EQ(settings.FogDist, c.fogDist);
        // 0.2 has no exact float form, so this field gets a few units of rounding room, while the
        // whole numbers and halves around it are compared exactly.
        EXPECT_FLOAT_EQ(settings.FogColor.x, c.fogRed);
        EXPECT_EQ(settings.RayPower, c.rayPower);
        EXPECT_EQ(DefsText(defs), c.defs);
    }
}

TEST_F(LevelFileRead, ExponentLogsTheCharacterAndTheMissingEquals)
{
    testing::internal::CaptureStdout();
    Read("KVMF\nterrain sx=1e3 sy=5\n");
    std::string log = testing::internal::GetCapturedStdout();
    // A single malformed number leaves two messages, one from the number reader and one from the
    // check for the expected character. Neither stops the reading. The captured log is printed if
    // a message is absent.
    EXPECT_NE(log.find("F_ReadFloat"), std::string::npos) << log;
    EXPECT_NE(log.find("F_CheckChar"), std::string::npos) << log;
}

struct SFatalCase
{
    const char* name;
    const char* text;     // null: no file at all
    // The dot of the file name is escaped so that it matches only a dot.
    const char* message;  // regular expression of the fatal text
};

// The case without a file has to stay first, because the later ones create l.kvm and nothing
// deletes it between them. In the last case "###" yields an empty word, which is why its message
// has two spaces in a row.
const SFatalCase kFatalCases[] = {
    {"NoFile", nullptr, "CLevel::LoadSourceLevel - File read error - l\\.kvm"},
    {"MagicWordWithALetterBehind", "KVMFX\n", "CLevel::LoadSourceLevel - Wrong file type - l\\.kvm"},
    {"NoMagicWord", "terrain sx=1\n", "CLevel::LoadSourceLevel - Wrong file type - l\\.kvm"},
    {"UnknownRecord", "KVMF\nterrian sx=1\n", "CLevel::LoadLevel - Wrong definition type terrian in l\\.kvm"},
    {"OtherCharactersAfterTheLastRecord", "KVMF\nterrain sx=1\n###\n",
     "CLevel::LoadLevel - Wrong definition type  in l\\.kvm"},
};

TEST_F(LevelFileRead, FailuresAreFatal)
{
    for (const SFatalCase& c : kFatalCases)
    {
        SCOPED_TRACE(c.name);
        if (c.text)
            TestFolder_WriteFile("l.kvm", c.text);
        // The call runs in a child process, which must end with exit code 222 and print the
        // message to standard error. The settings and definitions of the test itself stay
        // untouched, so they need no reset between cases.
        EXPECT_EXIT(CLevel::ReadLevelFile("l.kvm", settings, defs), testing::ExitedWithCode(222), c.message);
    }
}

TEST(LevelFileWrite, DefaultSettingsText)
{
    GString out;
    CLevel::WriteSettingsRecords(SLevelSettings(), out);
    std::string text = out.data;
    // The text is cut just behind the first line break, so this compares the whole terrain record.
    // An empty path is written as nothing after the equals sign, a form the reader has to accept.
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "terrain file= sx=0.000000 sy=0.000000 sz=0.000000 random=1337\n");
    std::string scene = text.substr(text.find('\n') + 1);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(scene.rfind("scene winda=0.000000 ", 0), 0u) << scene;
    EXPECT_NE(scene.find(" gravp=3.141593 gravr=10.000000 "), std::string::npos) << scene;
    // The blanks on both sides make sure that whole keys are matched and that the empty sky path
    // is followed directly by the next key.
    EXPECT_NE(scene.find(" sky= raypwr=0.500000 "), std::string::npos) << scene;
    EXPECT_EQ(scene.back(), '\n');
}

class LevelFileRoundTrip : public LevelFileRead
{
};

// Every field the file holds, through the writer and back; numbers keep six decimals.
TEST_F(LevelFileRoundTrip, SettingsComeBack)
{
    // The paths are 3005 and 605 characters long, to go well beyond ordinary lengths. The strings
    // are declared before the table because it keeps pointers into them.
    std::string longTerrain = "Data/" + std::string(3000, 't'), longSky = "Data/" + std::string(600, 's');
    struct SCase
    {
        const char* name;
        const char* terrainFile;
        const char* sky;
        // -FLT_MAX written without an exponent has 39 digits before the decimal point, so that
        // case also makes the numbers as long as they get.
        float value;  // of every float field but the terrain size; 0 for the six-decimal pattern
    } cases[] = {{"WithPaths", "Data/Terrains/T.txt", "Data/Textures/Sky/s.png", 0},
                 {"EmptyPaths", "", "", 0},
                 {"LargestValuesAndLongPaths", longTerrain.c_str(), longSky.c_str(), -FLT_MAX}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        SLevelSettings in;
        in.TerrainFile = c.terrainFile;
        in.SkyTexture = c.sky;
        // These sizes are exact in binary and in six decimals, so they can be compared without
        // tolerance afterwards.
        in.TerrainSize = {2000, 1000.5f, 300};
        in.RandomSeed = -42;
        // This list and the one used after reading must name the same fields in the same order, as
        // they are matched by index.
        float* fields[] = {&in.LightDir_Angle, &in.LightDir_Pitch, &in.LightColor.x, &in.LightColor.y,
                           &in.LightColor.z, &in.CloudAmount, &in.FogColor.x, &in.FogColor.y, &in.FogColor.z,
                           &in.FogDist, &in.FogExp, &in.SkyFog, &in.SkyFogExp, &in.ClipDist, &in.Wind_Angle,
                           &in.Wind_Pitch, &in.Wind_Speed, &in.Gravity_Angle, &in.Gravity_Pitch,
                           &in.Gravity_Strength};
        // Adding the index gives each field its own value, so two swapped fields would show up.
        // Field 3, for example, holds 3.1234567, is written as 3.123457 and is expected back as
        // that.
        for (u32 i = 0; i < sizeof(fields) / sizeof(fields[0]); i++)
            *fields[i] = c.value != 0 ? c.value : 0.1234567f + (float)i;
        // The writer puts this value in the text, but the reader does not take it over, so the
        // default of 0.5 is expected below.
        in.RayPower = 0.9f;
        // The writer appends records without the magic word, and the reader refuses a file that
        // lacks it, so it is put in front here.
        GString out = "KVMF\n";
        CLevel::WriteSettingsRecords(in, out);
        settings = SLevelSettings();
        defs.Free();
        Read(out.data);
        EXPECT_STREQ(settings.TerrainFile.data, c.terrainFile);
        EXPECT_STREQ(settings.SkyTexture.data, c.sky);
        EXPECT_EQ(settings.TerrainSize.x, 2000.0f);
        EXPECT_EQ(settings.TerrainSize.y, 1000.5f);
        EXPECT_EQ(settings.TerrainSize.z, 300.0f);
        EXPECT_EQ(settings.RandomSeed, -42);
        EXPECT_EQ(settings.RayPower, 0.5f);
        float* read[] = {&settings.LightDir_Angle, &settings.LightDir_Pitch, &settings.LightColor.x,
                         &settings.LightColor.y, &settings.LightColor.z, &settings.CloudAmount,
                         &settings.FogColor.x, &settings.FogColor.y, &settings.FogColor.z, &settings.FogDist,
                         &settings.FogExp, &settings.SkyFog, &settings.SkyFogExp, &settings.ClipDist,
                         &settings.Wind_Angle, &settings.Wind_Pitch, &settings.Wind_Speed,
                         &settings.Gravity_Angle, &settings.Gravity_Pitch, &settings.Gravity_Strength};
        for (u32 i = 0; i < sizeof(read) / sizeof(read[0]); i++)
            EXPECT_FLOAT_EQ(*read[i], c.value != 0 ? c.value : 0.123457f + (float)i) << i;
        // Settings records must not give rise to any entity definitions.
        EXPECT_EQ(DefsText(defs), "");
    }
}

}  // namespace
