/*
 * The engine's containers and string: the one header the rest of the program
 * includes for them.
 */
#pragma once
#include "GString.h"
#include "GArray.h"
#include "GList.h"
#include "GMap.h"
