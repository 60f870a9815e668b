/*
 * Passes process-wide settings on: the callback goes to the global log, and the path is added to
 * Qt's library paths without replacing those already there; the texture format version is a
 * constant.
 */
#include "Utilities/CoreConfiguration.h"

#include "Runtime/LogFile.h"

#include <QCoreApplication>

using namespace Kv::FlatInterface;

namespace CoreConfigurationBodies
{
namespace
{

void SetLoggerCallback(const char* szExport, FCoreLoggerCallback fnCallback)
{
    Call(szExport, [&] { YLogFile::poGlobal()->SetCallback(fnCallback); });
}

void SetUpQtLibraryPath(const char* szExport, const char* szPath)
{
    Call(szExport, [&] { QCoreApplication::addLibraryPath(strFromApi(szPath)); });
}

int GetWebGLVoxelTextureVersion(const char*)
{
    return 1;
}

} // namespace
} // namespace CoreConfigurationBodies

#define KV_FLAT_LIST "Utilities/CoreConfigurationExports.inc"
#define KV_FLAT_BODIES CoreConfigurationBodies
#include "Utilities/FlatDefine.inc"
