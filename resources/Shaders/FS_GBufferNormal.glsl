#version 330
uniform vec3 vec3Albedo;
in vec3 vec3World;
in vec3 vec3WorldNormal;
layout(location = 0) out vec4 vec4WorldPos;
layout(location = 1) out vec4 vec4Normal;
layout(location = 2) out vec4 vec4Albedo;

void main()
{
    vec3 n = vec3WorldNormal;
    if (dot(n, n) < 1e-12)
        n = normalize(cross(dFdx(vec3World), dFdy(vec3World)));
    vec4WorldPos = vec4(vec3World, 1.0);
    vec4Normal = vec4(normalize(n), 1.0);
    vec4Albedo = vec4(vec3Albedo, 1.0);
}
