/*
 * The engine's math: vectors, colours, quaternions, matrices, boxes, rays,
 * planes and polygons. The one header other modules include for it.
 */
#pragma once
#include "core/Geometry.h"
#include "core/Matrix.h"
#include "core/Quat.h"
#include "core/Vector.h"
