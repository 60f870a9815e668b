#include "GeometryInstance/InstanceUniforms.h"

#include "Mesh/NormalTransform.h"
#include "Viewport/Camera.h"

#include <QMatrix4x4>
#include <QOpenGLShaderProgram>

#include <cstring>

namespace Kv
{

namespace
{

// Both store by column.
QMatrix4x4 oGLMatrix(const TY44Matrix<float>& mat)
{
    QMatrix4x4 o;
    std::memcpy(o.data(), mat.m, sizeof mat.m);
    return o;
}

} // namespace

void SetInstanceUniforms(QOpenGLShaderProgram* poProgram, const CCamera& oCamera,
                         const TY44Matrix<float>& matDisplay, bool bCameraOnly, bool bNormal)
{
    oCamera.UpdateMatrices();
    const TY44Matrix<float> matObjectToCamera = oCamera.m_matView * matDisplay;
    poProgram->setUniformValue("mat4ObjectToCamera", oGLMatrix(matObjectToCamera));
    if (bCameraOnly)
        return;
    if (bNormal)
        poProgram->setUniformValue("mat4Normal", oGLMatrix(matNormalTransform(matObjectToCamera)));
    poProgram->setUniformValue("mat4ObjectToWorld", oGLMatrix(matDisplay));
    poProgram->setUniformValue("mat4ObjectToScreen", oGLMatrix(oCamera.m_matWorldToClip * matDisplay));
}

} // namespace Kv
