// Entity properties: the input is read as entity records of a level file
// (type name, then key=value pairs, one record a line), and every record's
// properties go through the readers of the entity types.
#include "tests/fuzz/FuzzEntity.h"
#include "world/GameLevel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz_Read([&] {
        GString text = Fuzz_String(data, size);
        GArray<SEntityDef> defs;
        s32 pos = 0;
        while (pos < (s32)text.Size())
        {
            s32 before = pos;
            CLevel::ReadEntityRecord(GString("entity"), defs, text, pos);
            G_ASSERT(pos > before && pos <= (s32)text.Size());
        }
        for (u32 i = 0; i < defs.Size(); i++)
            Fuzz_EntityProperties(defs[i].Properties);
    });
    return 0;
}
