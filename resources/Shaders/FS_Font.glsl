#version 330
// The text colour weighted by the glyph's coverage (the alpha of a rectangle texture).
uniform sampler2DRect tex;
uniform vec4 vec4Color;
in vec2 vec2Texel;
out vec4 vec4Fragment;

void main()
{
    vec4Fragment = vec4(vec4Color.rgb, vec4Color.a * texture(tex, vec2Texel).a);
}
