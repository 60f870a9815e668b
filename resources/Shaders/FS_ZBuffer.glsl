#version 330
// Writes the scene depth (colour writes are off while it runs).
uniform sampler2D texDepth;
in vec2 vec2TexCoord;
out vec4 vec4Out;

void main()
{
    gl_FragDepth = texture(texDepth, vec2TexCoord).r;
    vec4Out = vec4(0.0);
}
