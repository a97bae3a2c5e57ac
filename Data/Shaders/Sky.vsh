// The sky dome around the eye: the view carries no translation, so the dome never moves
// with the camera. Dir is the point's direction in the dome's own frame (+z at the zenith).
varying vec2 TexCoord;
varying vec3 Dir;

void main()
{
    gl_Position = ProjectionMatrix * (ViewMatrix * gl_Vertex);
    TexCoord = gl_MultiTexCoord0.xy;
    Dir = gl_Vertex.xyz;
}
