#include "render/GameRT.h"
