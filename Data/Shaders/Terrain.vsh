// Terrain in the lit pass: the unit-box grid (x, y in -1..1, z in 0..1) placed by WorldMatrix.
uniform mat4 WorldMatrix;
uniform mat4 SMMatrix;
uniform sampler2D NormalMap;
uniform vec3 Extents;

varying vec2 TexCoord;
varying vec3 WorldPos;
varying vec4 ShadowPos;
varying vec3 GroundN;

// The ground normal in world space at the vertex. The map holds one unit-box normal per cell
// and a vertex sits on the corner of four cells, so one filtered tap is the mean of those four:
// it softens the steps of the 8-bit heights, and the pixels get it interpolated.
vec3 GroundNormal(vec2 uv)
{
    vec3 n = texture2DLod(NormalMap, uv, 0.0).xyz * 2.0 - 1.0;
    return normalize(n / Extents);
}

void main()
{
    vec4 world = WorldMatrix * gl_Vertex;
    WorldPos = world.xyz;
    ShadowPos = SMMatrix * world;
    TexCoord = gl_MultiTexCoord0.xy;
    GroundN = GroundNormal(TexCoord);
    gl_Position = ProjectionMatrix * (ViewMatrix * world);
}
