#pragma once

// The transformation uniforms the drawable instances set before their content draws.

#include "Math/Matrix44.h"

class QOpenGLShaderProgram;

namespace Kv
{

class CCamera;

// "mat4ObjectToCamera"; unless bCameraOnly, then "mat4Normal" (with bNormal),
// "mat4ObjectToWorld" and "mat4ObjectToScreen", all for the display matrix given.
void SetInstanceUniforms(QOpenGLShaderProgram* poProgram, const CCamera& oCamera,
                         const TY44Matrix<float>& matDisplay, bool bCameraOnly, bool bNormal);

} // namespace Kv
