// Sun and flare sprites: camera-facing quads with texture coordinates and a colour per vertex.
varying vec2 TexCoord;
varying vec4 Color;

void main()
{
    gl_Position = ProjectionMatrix * (ViewMatrix * gl_Vertex);
    TexCoord = gl_MultiTexCoord0.xy;
    Color = gl_Color;
}
