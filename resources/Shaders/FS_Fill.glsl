#version 330
// One flat colour.
uniform vec4 vec4Color;
in vec3 vec3World;
out vec4 vec4Out;

void main()
{
    vec4Out = vec4Color;
}
