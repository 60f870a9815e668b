#version 330
// Scene geometry into the G-buffer: positions only (attribute 0); world position passed on.
layout(location = 0) in vec4 vec4InVertex;
uniform mat4 mat4ObjectToScreen;
uniform mat4 mat4ObjectToWorld;
out vec3 vec3World;

void main()
{
    vec3World = (mat4ObjectToWorld * vec4(vec4InVertex.xyz, 1.0)).xyz;
    gl_Position = mat4ObjectToScreen * vec4(vec4InVertex.xyz, 1.0);
}
