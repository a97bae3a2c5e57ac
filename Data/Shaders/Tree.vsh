// Generated trees in the lit pass: bark tubes and needle cards in world space.
uniform mat4 WorldMatrix;
uniform mat4 SMMatrix;
uniform sampler2DShadow ShadowMap;
uniform vec4 LightDir;
uniform vec3 CameraPos;
uniform vec4 FocusPoint;

varying vec2 TexCoord;
varying vec3 WorldNormal;
varying vec3 WorldPos;
varying vec4 ShadowPos;
varying float VertexLit;  // the shadow lookup at the vertex, for the small needle cards
varying vec4 FocusSpan;   // the way from the eye towards FocusPoint (w) and off that line (xyz)

// The lit share of a surface point, 0 in full shadow and 1 in full light: the depth
// comparisons of the four shadow-map texels round the point, weighted bilinearly by the
// map's comparing filter. The point is pushed off the surface along its normal and towards
// the light by a little more than a texel (0.49 units: 2048 texels across the 1000-unit
// box), the more the more the light grazes the surface, so that no surface shadows itself.
// The shadow camera is orthographic: w is 1.
float ShadowLit(vec3 normal, vec3 toLight)
{
    float cosine = clamp(abs(dot(normal, toLight)), 0.0, 1.0);
    vec3 lift = normal * 0.6 + toLight * (0.5 + 2.0 * (1.0 - cosine));
    vec3 p = (ShadowPos + SMMatrix * vec4(lift, 0.0)).xyz * 0.5 + 0.5;
    if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0)
        return 1.0;
    return shadow2D(ShadowMap, p).r;
}

void main()
{
    vec4 world = WorldMatrix * gl_Vertex;
    WorldPos = world.xyz;
    WorldNormal = (WorldMatrix * vec4(gl_Normal, 0.0)).xyz;
    ShadowPos = SMMatrix * world;
    VertexLit = ShadowLit(normalize(WorldNormal), -normalize(LightDir.xyz));
    // Both parts are affine in the position, so they interpolate exactly across a triangle.
    vec3 toFocus = FocusPoint.xyz - CameraPos;
    vec3 toVertex = world.xyz - CameraPos;
    float t = dot(toVertex, toFocus) / max(dot(toFocus, toFocus), 0.0001);
    FocusSpan = vec4(toVertex - toFocus * t, t);
    TexCoord = gl_MultiTexCoord0.xy;
    gl_Position = ProjectionMatrix * (ViewMatrix * world);
}
