#include "world/GameLevel.h"

void CLevel::ClearEntityDefs()
{
    EntityDefs.Free();
}
