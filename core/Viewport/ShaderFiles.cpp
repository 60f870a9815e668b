/*
 * Loads shader sources and builds them into linked programs. bYBuildShaderProgram fetches both
 * sources through abYLoadShaderFile, which asks the installed loader or, while there is none,
 * reads from disk. The loader is shared state behind a mutex, and a replacement affects only later
 * loads.
 */
#include "Viewport/ShaderFiles.h"

#include "Runtime/AppEnvironment.h"
#include "Runtime/LogFile.h"

#include <QFile>
#include <QOpenGLShaderProgram>

#include <mutex>

namespace
{

std::mutex s_oLoaderMutex;
TYShaderLoader s_fnLoader;

} // namespace

void YSetShaderLoader(TYShaderLoader fnLoader)
{
    std::lock_guard oLock(s_oLoaderMutex);
    s_fnLoader = std::move(fnLoader);
}

QByteArray abYLoadShaderFile(const QString& strFile)
{
    // Computed once per process.
    static const QString s_strFolder = YAppEnvironment::oGlobal().strShadersFolder() + QLatin1Char('/');
    const QString strPath = s_strFolder + strFile;
    TYShaderLoader fnLoader;
    {
        std::lock_guard oLock(s_oLoaderMutex);
        // Copied under the lock and called after it is released, so a slow loader blocks nobody
        // and one that calls YSetShaderLoader does not deadlock.
        fnLoader = s_fnLoader;
    }
    if (fnLoader)
        return fnLoader(strPath);
    QFile oFile(strPath);
    return oFile.open(QIODevice::ReadOnly) ? oFile.readAll() : QByteArray();
}

bool bYBuildShaderProgram(QOpenGLShaderProgram& oProgram, const char* szMember, const QString& strVertexFile,
                          const QString& strFragmentFile)
{
    const QByteArray abVertex = abYLoadShaderFile(strVertexFile);
    const QByteArray abFragment = abYLoadShaderFile(strFragmentFile);
    // The chain stops at the first failure, so an empty source is never handed to the compiler and
    // linking needs both shaders.
    const bool bOk = !abVertex.isEmpty() && oProgram.addShaderFromSourceCode(QOpenGLShader::Vertex, abVertex) &&
                     !abFragment.isEmpty() && oProgram.addShaderFromSourceCode(QOpenGLShader::Fragment, abFragment) &&
                     oProgram.link();
    if (!bOk)
    {
        const QString strLog = oProgram.log();
        YLogFile::poGlobal()->Log("ShaderError", "%s: %s", szMember,
                                  strLog.isEmpty() ? "Error reading shader file" : qUtf8Printable(strLog));
    }
    return bOk;
}
