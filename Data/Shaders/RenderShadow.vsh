// Shadow map: every caster's depth from the light's view and projection. Static casters
// are placed by WorldMatrix; skinned ones by the bone palette (world transform included),
// mixed by the weights of texture-coordinate set 2 over the bones named by Indices.
// Texture coordinates go on for the alpha test of the pixel shader.
#ifdef SKINNING
uniform mat4 WorldMatrix[64];
attribute vec4 Indices;
#else
uniform mat4 WorldMatrix;
#endif

mat4 PlaceMatrix()
{
#ifdef SKINNING
    vec4 w = gl_MultiTexCoord2;
    return WorldMatrix[int(Indices.x)] * w.x + WorldMatrix[int(Indices.y)] * w.y +
           WorldMatrix[int(Indices.z)] * w.z + WorldMatrix[int(Indices.w)] * w.w;
#else
    return WorldMatrix;
#endif
}

void main()
{
    gl_Position = ProjectionMatrix * (ViewMatrix * (PlaceMatrix() * gl_Vertex));
    gl_TexCoord[0] = gl_MultiTexCoord0;
}
