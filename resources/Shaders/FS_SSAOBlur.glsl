#version 330
// 4 x 4 box blur of the occlusion (the noise tile's pattern).
uniform sampler2D texSSAO;
uniform vec2 vec2RcpFrame;
in vec2 vec2TexCoord;
out vec4 vec4Out;

void main()
{
    float f = 0.0;
    for (int y = -2; y < 2; ++y)
        for (int x = -2; x < 2; ++x)
            f += texture(texSSAO, vec2TexCoord + vec2(float(x), float(y)) * vec2RcpFrame).r;
    vec4Out = vec4(vec3(f / 16.0), 1.0);
}
