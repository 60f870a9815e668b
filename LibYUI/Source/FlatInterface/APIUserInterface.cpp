/*
 * Implements the exports for file dialogs, developer mode and text assets. Each body runs its work
 * as a lambda inside a shared call wrapper, which receives the export's name and hands back the
 * result. Dialog requests go on to the registered IYUserInteractable, the other two ask the asset
 * manager; no state is kept here.
 */
#include "FlatInterface/APIUserInterface.h"

#include "AssetManager.h"
#include "Runtime/AppEnvironment.h"
#include "UserInteractable.h"

using namespace Kv::FlatInterface;

namespace APIUserInterfaceBodies
{
namespace
{

char* strOpenFileDialog(const char* szExport, const char* szCaption, const char* szFilter, bool bMultiple)
{
    return szCallText(szExport,
                      [&]
                      {
                          // The handler is looked up anew for each request, and while none is
                          // registered the answer is an empty text instead of a dialog.
                          IYUserInteractable* poHandler = IYUserInteractable::poGetInstance();
                          return poHandler ? poHandler->strOpenFileDialog(strFromApi(szCaption),
                                                                          strFromApi(szFilter), bMultiple)
                                           : QString();
                      });
}

char* strSaveFileDialog(const char* szExport, const char* szCaption, const char* szFilter)
{
    return szCallText(szExport,
                      [&]
                      {
                          IYUserInteractable* poHandler = IYUserInteractable::poGetInstance();
                          return poHandler ? poHandler->strSaveFileDialog(strFromApi(szCaption),
                                                                          strFromApi(szFilter))
                                           : QString();
                      });
}

char* strOpenFolderDialog(const char* szExport, const char* szCaption)
{
    return szCallText(szExport,
                      [&]
                      {
                          IYUserInteractable* poHandler = IYUserInteractable::poGetInstance();
                          // Besides the caption, the handler receives the app's documents folder,
                          // with a slash appended.
                          return poHandler ? poHandler->strOpenFolderDialog(
                                                 strFromApi(szCaption),
                                                 YAppEnvironment::oGlobal().strAppDocumentsFolder() + "/")
                                           : QString();
                      });
}

bool bIsDeveloperMode(const char* szExport)
{
    // The mode is derived, not stored: it holds as long as the asset manager has no archive open.
    return tCall(szExport, true, [] { return !YAssetManager::oGetInstance().bArchiveOpen(); });
}

char* strGetTextResource(const char* szExport, const char* szAssetPath)
{
    // The asset's bytes are read as UTF-8, so bytes that are not valid UTF-8 come out as
    // replacement characters.
    return szCallText(
        szExport,
        [&] { return QString::fromUtf8(YAssetManager::oGetInstance().oLoadAsset(strFromApi(szAssetPath))); });
}

} // namespace
} // namespace APIUserInterfaceBodies

// Both macros must be defined before the include below, which works from them.
#define KV_FLAT_LIST "FlatInterface/APIUserInterfaceExports.inc"
#define KV_FLAT_BODIES APIUserInterfaceBodies
#include "Utilities/FlatDefine.inc"
