/*
 * The engine's math: vectors, colours, quaternions, matrices, boxes, rays,
 * planes and polygons. The one header other modules include for it.
 */
#pragma once
#include "Vector.h"
#include "Quat.h"
#include "Matrix.h"
#include "Geometry.h"
