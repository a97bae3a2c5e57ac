// A quad given in clip space (x and y from -1 to 1), drawn as it stands.
varying vec2 TexCoord;

void main()
{
    gl_Position = vec4(gl_Vertex.xy, 0.0, 1.0);
    TexCoord = gl_MultiTexCoord0.xy;
}
