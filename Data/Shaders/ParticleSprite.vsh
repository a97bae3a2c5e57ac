// Camera-facing sprites placed by WorldMatrix (the intro's logo): texture coordinates and a colour per vertex.
uniform mat4 WorldMatrix;
varying vec2 TexCoord;
varying vec4 Color;

void main()
{
    gl_Position = ProjectionMatrix * (ViewMatrix * (WorldMatrix * gl_Vertex));
    TexCoord = gl_MultiTexCoord0.xy;
    Color = gl_Color;
}
