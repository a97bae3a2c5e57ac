// Untextured geometry with a colour per vertex, placed by the view and projection.
varying vec4 Color;

void main()
{
    gl_Position = ProjectionMatrix * (ViewMatrix * gl_Vertex);
    Color = gl_Color;
}
