#version 330
// The fill colour with the vertex's opacity.
uniform vec4 vec4FillColor;
in float fOpacity;
out vec4 vec4Out;

void main()
{
    vec4Out = vec4(vec4FillColor.rgb, vec4FillColor.a * fOpacity);
}
