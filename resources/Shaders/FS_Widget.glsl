#version 330
uniform vec4 vec4Color;
out vec4 vec4Out;

void main()
{
    vec4Out = vec4Color;
}
