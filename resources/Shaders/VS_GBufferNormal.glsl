#version 330
// Point clouds into the G-buffer: each point brings its own normal (attribute 1).
layout(location = 0) in vec4 vec4InVertex;
layout(location = 1) in vec4 vec4InNormal;
uniform mat4 mat4ObjectToScreen;
uniform mat4 mat4ObjectToWorld;
out vec3 vec3World;
out vec3 vec3WorldNormal;

void main()
{
    vec3World = (mat4ObjectToWorld * vec4(vec4InVertex.xyz, 1.0)).xyz;
    vec3WorldNormal = mat3(mat4ObjectToWorld) * vec4InNormal.xyz;
    gl_Position = mat4ObjectToScreen * vec4(vec4InVertex.xyz, 1.0);
}
