// Terrain in the lit pass: the unit-box grid (x, y in -1..1, z in 0..1) placed by WorldMatrix.
uniform mat4 WorldMatrix;
uniform mat4 SMMatrix;

varying vec2 TexCoord;
varying vec3 WorldPos;
varying vec4 ShadowPos;

void main()
{
    vec4 world = WorldMatrix * gl_Vertex;
    WorldPos = world.xyz;
    ShadowPos = SMMatrix * world;
    TexCoord = gl_MultiTexCoord0.xy;
    gl_Position = ProjectionMatrix * (ViewMatrix * world);
}
