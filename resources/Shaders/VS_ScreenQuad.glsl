#version 330
// The full-screen quad of the frame buffers: (x, y) in clip space, (u, v) texture coordinates.
layout(location = 0) in vec4 vec4Vertex;
out vec2 vec2TexCoord;

void main()
{
    vec2TexCoord = vec4Vertex.zw;
    gl_Position = vec4(vec4Vertex.xy, 0.0, 1.0);
}
