/*
 * Fills a shader program's matrix uniforms for one instance from the camera and the instance's
 * display matrix.
 */
#include "GeometryInstance/InstanceUniforms.h"

#include "Mesh/NormalTransform.h"
#include "Viewport/Camera.h"
#include "Viewport/GLMatrix.h"

#include <QMatrix4x4>
#include <QOpenGLShaderProgram>


namespace Kv
{

void SetInstanceUniforms(QOpenGLShaderProgram* poProgram, const CCamera& oCamera,
                         const TY44Matrix<float>& matDisplay, bool bCameraOnly, bool bNormal)
{
    // The view and clip matrices are read as plain members below, so they must be brought up to
    // date first.
    oCamera.UpdateMatrices();
    const TY44Matrix<float> matObjectToCamera = oCamera.m_matView * matDisplay;
    poProgram->setUniformValue("mat4ObjectToCamera", oYGLMatrix(matObjectToCamera));
    // The normal, world and screen matrices keep their earlier values then, even if bNormal is
    // set.
    if (bCameraOnly)
        return;
    if (bNormal)
        poProgram->setUniformValue("mat4Normal", oYGLMatrix(matNormalTransform(matObjectToCamera)));
    poProgram->setUniformValue("mat4ObjectToWorld", oYGLMatrix(matDisplay));
    poProgram->setUniformValue("mat4ObjectToScreen", oYGLMatrix(oCamera.m_matWorldToClip * matDisplay));
}

} // namespace Kv
