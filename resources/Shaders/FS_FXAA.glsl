#version 330
// Fast approximate anti-aliasing: blends along the local edge where the luma contrast is
// high; passes the scene depth on.
uniform sampler2D texColor;
uniform sampler2D texDepth;
uniform vec2 vec2RcpFrame;
in vec2 vec2TexCoord;
out vec4 vec4Out;

float fLuma(vec3 c)
{
    return dot(c, vec3(0.299, 0.587, 0.114));
}

void main()
{
    vec2 uv = vec2TexCoord;
    vec4 cM = texture(texColor, uv);
    float lM = fLuma(cM.rgb);
    float lNW = fLuma(texture(texColor, uv + vec2(-1.0, -1.0) * vec2RcpFrame).rgb);
    float lNE = fLuma(texture(texColor, uv + vec2(1.0, -1.0) * vec2RcpFrame).rgb);
    float lSW = fLuma(texture(texColor, uv + vec2(-1.0, 1.0) * vec2RcpFrame).rgb);
    float lSE = fLuma(texture(texColor, uv + vec2(1.0, 1.0) * vec2RcpFrame).rgb);
    float lMin = min(lM, min(min(lNW, lNE), min(lSW, lSE)));
    float lMax = max(lM, max(max(lNW, lNE), max(lSW, lSE)));
    gl_FragDepth = texture(texDepth, uv).r;
    if (lMax - lMin < max(0.0312, lMax * 0.125))
    {
        vec4Out = cM;
        return;
    }
    vec2 dir = vec2(-((lNW + lNE) - (lSW + lSE)), (lNW + lSW) - (lNE + lSE));
    float fReduce = max((lNW + lNE + lSW + lSE) * 0.03125, 1.0 / 128.0);
    float fScale = 1.0 / (min(abs(dir.x), abs(dir.y)) + fReduce);
    dir = clamp(dir * fScale, vec2(-8.0), vec2(8.0)) * vec2RcpFrame;
    vec4 a = 0.5 * (texture(texColor, uv + dir * (1.0 / 3.0 - 0.5)) + texture(texColor, uv + dir * (2.0 / 3.0 - 0.5)));
    vec4 b = a * 0.5 + 0.25 * (texture(texColor, uv - dir * 0.5) + texture(texColor, uv + dir * 0.5));
    float lB = fLuma(b.rgb);
    vec4Out = (lB < lMin || lB > lMax) ? a : b;
}
