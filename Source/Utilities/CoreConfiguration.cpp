#include "Utilities/CoreConfiguration.h"

#include "Runtime/LogFile.h"

#include <QCoreApplication>

using namespace Kv::FlatInterface;

void CoreConfiguration_SetLoggerCallback(FCoreLoggerCallback fnCallback)
{
    Call("CoreConfiguration_SetLoggerCallback", [&] { YLogFile::poGlobal()->SetCallback(fnCallback); });
}

void CoreConfiguration_SetUpQtLibraryPath(const char* szPath)
{
    Call("CoreConfiguration_SetUpQtLibraryPath",
         [&] { QCoreApplication::addLibraryPath(strFromApi(szPath)); });
}

int CoreConfiguration_GetWebGLVoxelTextureVersion()
{
    return 1;
}
