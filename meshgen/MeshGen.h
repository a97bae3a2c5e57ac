/*
 * Procedural mesh generators. STreeMeshGen reads a tree description (".mgn")
 * and builds a two-part GMesh: part 0 the bark (trunk and branches as tubes),
 * part 1 the leaves (two-sided cards). Every numeric parameter is drawn from
 * the process-wide random sequence each time its line is read, so the same
 * sequence state gives the same tree. Errors in a description are fatal and
 * name the file, and so is a description whose generation would run more
 * statements, build more vertices or indices, or pile more welded vertices on
 * one position than the generator's bounds allow (each far above what a real
 * tree needs); the outline of the generated parts goes to the console.
 * The caller constructs a generator, calls Generate, copies Mesh out and
 * destroys the generator; GPU buffers are not built here.
 */
#pragma once
#include "render/GameMesh.h"

struct SMeshGenBase
{
    GString Path;  // the description last asked for
    GMesh Mesh;    // the result

    // Stores path; 1.
    virtual int Generate(const char* path);
};

struct STreeMeshGen : SMeshGenBase
{
    // 1 after building the tree of the description at path; 0 (mesh untouched)
    // when the file cannot be read.
    int Generate(const char* path) override;
};
