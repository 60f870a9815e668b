#version 330
// Overlay widgets of the 3D view: a world position and, as the fourth component, the
// vertex's opacity.
layout(location = 0) in vec4 vec4InVertex;
uniform mat4 mat4ObjectToScreen;
uniform mat4 mat4ObjectToWorld;
out float fOpacity;

void main()
{
    fOpacity = vec4InVertex.w;
    gl_Position = mat4ObjectToScreen * (mat4ObjectToWorld * vec4(vec4InVertex.xyz, 1.0));
}
