#pragma once

// Our matrices as Qt's: both store by column, so the elements copy straight over.

#include "Math/Matrix44.h"

#include <QMatrix4x4>

#include <cstring>

inline QMatrix4x4 oYGLMatrix(const TY44Matrix<float>& mat)
{
    QMatrix4x4 o;
    std::memcpy(o.data(), mat.m, sizeof mat.m);
    return o;
}
