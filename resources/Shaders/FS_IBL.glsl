#version 330
// Forward image-based lighting of a mesh: flat normals from the screen derivatives of the
// world position, diffuse irradiance and a specular reflection from the environment.
uniform samplerCube texDiffuse;
uniform samplerCube texSpecular;
uniform vec3 vec3CameraPos;
uniform vec3 vec3Albedo;
uniform float fExposure;
in vec3 vec3World;
out vec4 vec4Out;

void main()
{
    vec3 n = normalize(cross(dFdx(vec3World), dFdy(vec3World)));
    vec3 v = normalize(vec3CameraPos - vec3World);
    if (dot(n, v) < 0.0)
        n = -n;
    vec3 c = vec3Albedo * texture(texDiffuse, n).rgb + 0.04 * textureLod(texSpecular, reflect(-v, n), 2.0).rgb;
    vec4Out = vec4(pow(c * fExposure, vec3(1.0 / 2.2)), 1.0);
}
