// The entity framework: the type registry, CreateEntity, the base position
// key, the big-endian archive form and the written properties.
#include "core/TextReader.h"
#include "world/Entity.h"

#include <gtest/gtest.h>
#include <cfloat>
#include <cstring>

namespace
{

// The smallest concrete entity; counts its updates.
class CProbeEntity : public CEntity
{
public:
    // Two descriptors served by one class, so entities made through them differ only in their type
    // pointer.
    static SEntityType s_Type;
    static SEntityType s_OtherType;
    int updates = 0;

    explicit CProbeEntity(GPropertyMap& props) : CEntity(props) {}
    void Update(float dt) override { updates++; }

    // The constructor leaves type null, so the create function has to set it. The caller owns the
    // result and deletes it.
    static CEntity* Create(GPropertyMap& props)
    {
        CProbeEntity* e = new CProbeEntity(props);
        e->type = &s_Type;
        return e;
    }
    static CEntity* CreateOther(GPropertyMap& props)
    {
        CProbeEntity* e = new CProbeEntity(props);
        e->type = &s_OtherType;
        return e;
    }
};

SEntityType CProbeEntity::s_Type;
SEntityType CProbeEntity::s_OtherType;

// Registers the probe types once for the whole test program, as start-up would.
class EntityRegistry : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // A set create pointer means the types are already registered. Suite set-up can run again
        // in one process when tests are repeated, and registering a descriptor twice aborts.
        if (CProbeEntity::s_Type.create)
            return;
        Entity_RegisterType(&CProbeEntity::s_Type, "Probe", CProbeEntity::Create);
        Entity_RegisterType(&CProbeEntity::s_OtherType, "ProbeOther", CProbeEntity::CreateOther);
    }
};

// Builds a property map from key and value pairs, so a test can state its input in one line.
GPropertyMap Props(std::initializer_list<std::pair<const char*, const char*>> entries)
{
    GPropertyMap props;
    for (const auto& e : entries)
        props.Insert(GString(e.first), GString(e.second));
    return props;
}

// Runs the text through the entity's constructor, the place where the position key is read.
Vec3 PositionFrom(const char* value)
{
    GPropertyMap props = Props({{"_POS", value}});
    CProbeEntity e(props);
    return e.position;
}

}  // namespace

TEST_F(EntityRegistry, RegisteringPutsTheDescriptorAtTheHeadAndCountsIt)
{
    // Static because the registry links to the descriptor itself and keeps it after the test has
    // ended.
    static SEntityType extra;
    // Read beforehand because the list already holds other types; only the change is checked.
    u32 count = g_EntityTypeCount;
    SEntityType* head = g_EntityTypes;
    EXPECT_EQ(Entity_RegisterType(&extra, "Extra", CProbeEntity::Create), &extra);
    EXPECT_EQ(g_EntityTypes, &extra);
    EXPECT_EQ(extra.next, head);
    EXPECT_EQ(g_EntityTypeCount, count + 1);
    EXPECT_STREQ(extra.name, "Extra");
    // Starts at the terminator, so the whole unused tail of the name must be zero.
    for (size_t i = strlen("Extra"); i < sizeof(extra.name); i++)
        EXPECT_EQ(extra.name[i], 0);
}

TEST_F(EntityRegistry, CreateEntityUsesTheDescriptorOfThatName)
{
    GPropertyMap props;
    CEntity* probe = CreateEntity("Probe", props);
    CEntity* other = CreateEntity("ProbeOther", props);
    ASSERT_NE(probe, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(probe->type, &CProbeEntity::s_Type);
    EXPECT_EQ(other->type, &CProbeEntity::s_OtherType);
    probe->Update(1.0f / 60.0f);
    // The cast is valid because the registered create function makes a CProbeEntity.
    EXPECT_EQ(((CProbeEntity*)probe)->updates, 1);
    delete probe;
    delete other;
}

TEST_F(EntityRegistry, UnknownOrDifferentlyCasedNamesMakeNothing)
{
    GPropertyMap props;
    // The match is exact: other case, a prefix, a trailing blank and the empty name all fail, and
    // the result is null.
    const char* names[] = {"probe", "PROBE", "Prob", "Probe ", "", "NoSuchType"};
    for (const char* name : names)
        EXPECT_EQ(CreateEntity(name, props), nullptr) << "'" << name << "'";
}

TEST(EntityTypes, NamesOfMoreThan31CharactersAreRefused)
{
    static SEntityType longName;
    // The name has 32 characters, one too many. The statement runs in a child process, so the
    // registry of this one is unchanged; "strlen" must appear in the message the child prints as
    // it dies.
    EXPECT_DEATH(Entity_RegisterType(&longName, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", CProbeEntity::Create),
                 "strlen");
}

TEST(EntityTypes, ADescriptorIsRegisteredOnce)
{
    static SEntityType twice;
    // Both calls are inside the death statement, so even the first, valid one leaves nothing in
    // this process's registry.
    EXPECT_DEATH(
        {
            Entity_RegisterType(&twice, "Twice", CProbeEntity::Create);
            Entity_RegisterType(&twice, "Twice", CProbeEntity::Create);
        },
        "t != type");
}

TEST(EntityPosition, ReadsThePositionKeyWithOrWithoutBlanks)
{
    struct
    {
        const char* value;
        Vec3 expected;
    } cases[] = {
        {"1.5;-2;0", {1.5f, -2, 0}},
        {"1; 2; 3", {1, 2, 3}},
        {"  -10.25;\t4;\n70", {-10.25f, 4, 70}},
        {"100.000000;200.000000;-300.000000", {100, 200, -300}},
    };
    for (const auto& c : cases)
    {
        Vec3 p = PositionFrom(c.value);
        EXPECT_FLOAT_EQ(p.x, c.expected.x) << c.value;
        EXPECT_FLOAT_EQ(p.y, c.expected.y) << c.value;
        EXPECT_FLOAT_EQ(p.z, c.expected.z) << c.value;
    }
}

TEST(EntityPosition, MalformedComponentsGetTheFailureValueAndTheRestStays)
{
    // A component that cannot be read does not disturb the one before it: x is 4 although y fails.
    Vec3 p = PositionFrom("4;x;6");
    EXPECT_EQ(p.x, 4.0f);
    EXPECT_EQ(p.y, F_FLOAT_SENTINEL);
    // A missing component counts as a failed one, so z gets the same value as unreadable text.
    p = PositionFrom("4;5");
    EXPECT_EQ(p.x, 4.0f);
    EXPECT_EQ(p.y, 5.0f);
    EXPECT_EQ(p.z, F_FLOAT_SENTINEL);
}

TEST(EntityPosition, WithoutThePositionKeyItIsTheOriginAndOtherKeysAreIgnored)
{
    // Near misses of the key: another name, another case, and the "x" that WriteProperties stores
    // but the constructor does not read.
    GPropertyMap props = Props({{"Position", "1;2;3"}, {"_pos", "4;5;6"}, {"x", "9"}});
    CProbeEntity e(props);
    EXPECT_EQ(e.type, nullptr);
    EXPECT_EQ(e.position.x, 0.0f);
    EXPECT_EQ(e.position.y, 0.0f);
    EXPECT_EQ(e.position.z, 0.0f);
}

TEST(EntitySerialize, WritesThePositionMostSignificantByteFirst)
{
    GPropertyMap props = Props({{"_POS", "1;0;-2"}});
    CProbeEntity e(props);
    GArray<u8> bytes;
    FByteWriter writer(bytes);
    e.Serialize(writer);
    // 1.0f is 0x3F800000 and -2.0f is 0xC0000000, stored high byte first. Twelve bytes are the
    // three floats, with no type or length around them.
    const u8 expected[12] = {0x3F, 0x80, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0};
    ASSERT_EQ(bytes.Size(), 12u);
    for (u32 i = 0; i < 12; i++)
        EXPECT_EQ(bytes[i], expected[i]) << "byte " << i;
}

TEST(EntitySerialize, TheSameCallReadsThePositionBack)
{
    GPropertyMap props = Props({{"_POS", "12.5;-0.75;1000000"}});
    CProbeEntity source(props);
    GArray<u8> bytes;
    FByteWriter writer(bytes);
    source.Serialize(writer);

    // The target starts at the origin, so its values can only have come from the bytes. The three
    // numbers are exact as floats, which allows plain equality.
    GPropertyMap none;
    CProbeEntity target(none);
    FByteReader reader(bytes);
    target.Serialize(reader);
    EXPECT_FALSE(reader.Overrun());
    EXPECT_EQ(target.position.x, 12.5f);
    EXPECT_EQ(target.position.y, -0.75f);
    EXPECT_EQ(target.position.z, 1e6f);
}

TEST(EntityWriteProperties, StoresXYZAndThePositionKeyAsFixedPointText)
{
    GPropertyMap props = Props({{"_POS", "1.5;-2;0"}});
    CProbeEntity e(props);
    // Starts with an old "x" and an unrelated key: the first must be replaced and the second left
    // alone.
    GPropertyMap out = Props({{"x", "old"}, {"Other", "kept"}});
    e.WriteProperties(out);
    struct
    {
        const char* key;
        const char* value;
    } expected[] = {{"x", "1.500000"}, {"y", "-2.000000"}, {"z", "0.000000"},
                  {"_POS", "1.500000;-2.000000;0.000000"}, {"Other", "kept"}};
    for (const auto& c : expected)
    {
        GMapNode<GString, GString>* node = out.Find(GString(c.key));
        ASSERT_NE(node, nullptr) << c.key;
        EXPECT_STREQ(node->value.data, c.value) << c.key;
    }
}

// The longest "%f" of a float is 47 characters; a saved position must not be cut.
TEST(EntityWriteProperties, LargestValuesAreWrittenWholeAndReadBack)
{
    const char* most = "-340282346638528859811704183484516925440.000000";
    // Three numbers of 47 characters and two semicolons make 143 characters.
    std::string pos = std::string(most) + ";" + most + ";" + most;
    GPropertyMap props = Props({{"_POS", pos.c_str()}});
    CProbeEntity e(props);
    // Checked first, since the rest means little unless the text was read as exactly -FLT_MAX.
    ASSERT_EQ(e.position.x, -FLT_MAX);
    GPropertyMap out;
    e.WriteProperties(out);
    EXPECT_STREQ(out.Find(GString("x"))->value.data, most);
    EXPECT_STREQ(out.Find(GString("_POS"))->value.data, pos.c_str());
    CProbeEntity back(out);
    // z comes last in the key, so it is the component that a cut text would damage.
    EXPECT_EQ(back.position.z, -FLT_MAX);
}
