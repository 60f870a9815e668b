#version 330
// Slice polygons of a volume, given in eye space.
layout(location = 0) in vec3 vec3EyePosition;
uniform mat4 mat4CameraToWorld;
uniform mat4 mat4WorldToScreen;
out vec3 vec3World;

void main()
{
    vec4 w = mat4CameraToWorld * vec4(vec3EyePosition, 1.0);
    vec3World = w.xyz / w.w;
    gl_Position = mat4WorldToScreen * vec4(vec3World, 1.0);
}
