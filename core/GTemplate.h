/*
 * The engine's containers and string: the one header the rest of the program
 * includes for them.
 */
#pragma once
#include "core/GArray.h"
#include "core/GList.h"
#include "core/GMap.h"
#include "core/GString.h"
