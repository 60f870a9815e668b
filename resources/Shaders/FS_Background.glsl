#version 330
// A flat background colour behind the scene.
uniform vec4 vec4Color;
in vec3 vec3World;
out vec4 vec4Out;

void main()
{
    vec4Out = vec4Color;
}
