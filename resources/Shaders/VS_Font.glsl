#version 330
// Glyph quads in device pixels of the viewport, y down: (x, y, texel x, texel y).
layout(location = 0) in vec4 vec4Vertex;
uniform vec2 vec2Scale; // (2 / viewport width, -2 / viewport height)
out vec2 vec2Texel;

void main()
{
    vec2Texel = vec4Vertex.zw;
    gl_Position = vec4(vec4Vertex.xy * vec2Scale + vec2(-1.0, 1.0), 0.0, 1.0);
}
