#version 330
// A reduced-size frame scaled to the element, with its depth.
uniform sampler2D texColor;
uniform sampler2D texDepth;
in vec2 vec2TexCoord;
out vec4 vec4Out;

void main()
{
    vec4Out = texture(texColor, vec2TexCoord);
    gl_FragDepth = texture(texDepth, vec2TexCoord).r;
}
