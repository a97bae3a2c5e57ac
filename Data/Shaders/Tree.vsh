// Generated trees in the lit pass: bark tubes and needle cards in world space.
uniform mat4 WorldMatrix;
uniform mat4 SMMatrix;

varying vec2 TexCoord;
varying vec3 WorldNormal;
varying vec3 WorldPos;
varying vec4 ShadowPos;

void main()
{
    vec4 world = WorldMatrix * gl_Vertex;
    WorldPos = world.xyz;
    WorldNormal = (WorldMatrix * vec4(gl_Normal, 0.0)).xyz;
    ShadowPos = SMMatrix * world;
    TexCoord = gl_MultiTexCoord0.xy;
    gl_Position = ProjectionMatrix * (ViewMatrix * world);
}
