// Model parts in the lit pass. Static parts are placed by WorldMatrix; skinned parts by
// the bone palette, whose matrices already hold the world transform, mixed by the four
// weights of texture-coordinate set 2 over the bones named by the Indices attribute.
#ifdef SKINNING
uniform mat4 WorldMatrix[64];
attribute vec4 Indices;
#else
uniform mat4 WorldMatrix;
#endif
uniform mat4 SMMatrix;

varying vec2 TexCoord;
varying vec3 WorldNormal;
varying vec3 WorldPos;
varying vec4 ShadowPos;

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
    mat4 place = PlaceMatrix();
    vec4 world = place * gl_Vertex;
    WorldPos = world.xyz;
    WorldNormal = (place * vec4(gl_Normal, 0.0)).xyz;
    ShadowPos = SMMatrix * world;
    TexCoord = gl_MultiTexCoord0.xy;
    gl_Position = ProjectionMatrix * (ViewMatrix * world);
}
