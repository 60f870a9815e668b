#version 330
// G-buffer with a per-object albedo and transparency in the albedo's alpha.
uniform vec3 vec3Albedo;
uniform float fAlpha;
in vec3 vec3World;
layout(location = 0) out vec4 vec4WorldPos;
layout(location = 1) out vec4 vec4Normal;
layout(location = 2) out vec4 vec4Albedo;

void main()
{
    vec3 n = normalize(cross(dFdx(vec3World), dFdy(vec3World)));
    vec4WorldPos = vec4(vec3World, 1.0);
    vec4Normal = vec4(n, 1.0);
    vec4Albedo = vec4(vec3Albedo, 1.0);
}
