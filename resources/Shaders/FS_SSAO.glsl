#version 330
// Screen-space ambient occlusion: 32 hemisphere samples around the view-space normal,
// rotated per pixel by the tiled noise; 1 is unoccluded.
uniform sampler2D texWorldPos;
uniform sampler2D texNormal;
uniform sampler2D texNoise;
uniform vec3 avec3Samples[32];
uniform vec2 vec2NoiseScale;
uniform mat4 mat4WorldToView;
uniform mat3 mat3Normal;
uniform mat4 mat4Projection;
in vec2 vec2TexCoord;
out vec4 vec4Out;

const float fRadius = 2.0;

void main()
{
    vec4 w = texture(texWorldPos, vec2TexCoord);
    if (w.a == 0.0)
    {
        vec4Out = vec4(1.0);
        return;
    }
    vec3 p = (mat4WorldToView * vec4(w.xyz, 1.0)).xyz;
    vec3 n = normalize(mat3Normal * texture(texNormal, vec2TexCoord).xyz);
    if (dot(n, p) > 0.0)
        n = -n;
    vec3 r = texture(texNoise, vec2TexCoord * vec2NoiseScale).xyz;
    vec3 t = normalize(r - n * dot(r, n));
    mat3 tbn = mat3(t, cross(n, t), n);
    float fOccluded = 0.0;
    for (int i = 0; i < 32; ++i)
    {
        vec3 s = p + tbn * avec3Samples[i] * fRadius;
        vec4 c = mat4Projection * vec4(s, 1.0);
        vec2 uv = c.xy / c.w * 0.5 + 0.5;
        vec4 q = texture(texWorldPos, uv);
        if (q.a == 0.0)
            continue;
        float fDepth = (mat4WorldToView * vec4(q.xyz, 1.0)).z;
        float fRange = smoothstep(0.0, 1.0, fRadius / max(abs(p.z - fDepth), 1e-4));
        fOccluded += (fDepth >= s.z + 0.025 ? 1.0 : 0.0) * fRange;
    }
    vec4Out = vec4(vec3(1.0 - fOccluded / 32.0), 1.0);
}
