#version 330
// Flat widgets of the 3D view (gizmos, markers) in clip space.
layout(location = 0) in vec4 vec4InVertex;
uniform mat4 mat4ObjectToScreen;

void main()
{
    gl_Position = mat4ObjectToScreen * vec4(vec4InVertex.xyz, 1.0);
}
