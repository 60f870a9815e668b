#version 330
// Textured widgets of the 3D view: a world position with the opacity as fourth component,
// and the texture coordinate.
in vec4 vec4InVertex;
in vec2 vec4InTex;
uniform mat4 mat4ObjectToScreen;
out vec2 vec2TexCoord;
out float fOpacity;

void main()
{
    vec2TexCoord = vec4InTex;
    fOpacity = vec4InVertex.w;
    gl_Position = mat4ObjectToScreen * vec4(vec4InVertex.xyz, 1.0);
}
