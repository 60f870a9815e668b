#version 330
// Textured widgets of the 3D view: position and texture coordinate.
layout(location = 0) in vec4 vec4InVertex;
layout(location = 1) in vec2 vec2Coord;
uniform mat4 mat4ObjectToScreen;
out vec2 vec2TexCoord;

void main()
{
    vec2TexCoord = vec2Coord;
    gl_Position = mat4ObjectToScreen * vec4(vec4InVertex.xyz, 1.0);
}
