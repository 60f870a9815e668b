#pragma once

// The program's own GLSL files (Resources/Shaders beside the program) built into programs.
// They are read through the asset manager once it installed its loader (never from an
// opened project's assets), else as plain files.

#include <QByteArray>
#include <QString>

#include <functional>

class QOpenGLShaderProgram;

using TYShaderLoader = std::function<QByteArray(const QString& strPath)>;
void YSetShaderLoader(TYShaderLoader fnLoader);

// The bytes of a file of the shaders folder; empty when it cannot be read.
QByteArray abYLoadShaderFile(const QString& strFile);

// Adds the vertex and fragment shaders of the two files and links. On the first failure it
// writes "<szMember>: <program log>" (or "Error reading shader file" when the log is empty)
// to the log category "ShaderError" and answers false. GL context current.
bool bYBuildShaderProgram(QOpenGLShaderProgram& oProgram, const char* szMember, const QString& strVertexFile,
                          const QString& strFragmentFile);
