#version 330
uniform sampler2D texImage;
in vec2 vec2TexCoord;
in float fOpacity;
out vec4 vec4Out;

void main()
{
    vec4 c = texture(texImage, vec2TexCoord);
    vec4Out = vec4(c.rgb, c.a * fOpacity);
}
