#include "FlatInterface/APIUserInterface.h"

#include "AssetManager.h"
#include "Runtime/AppEnvironment.h"
#include "UserInteractable.h"

using namespace Kv::FlatInterface;

char* API_strOpenFileDialog(const char* szCaption, const char* szFilter, bool bMultiple)
{
    return szCallText("API_strOpenFileDialog",
                      [&]
                      {
                          IYUserInteractable* poHandler = IYUserInteractable::poGetInstance();
                          return poHandler ? poHandler->strOpenFileDialog(strFromApi(szCaption),
                                                                          strFromApi(szFilter), bMultiple)
                                           : QString();
                      });
}

char* API_strSaveFileDialog(const char* szCaption, const char* szFilter)
{
    return szCallText("API_strSaveFileDialog",
                      [&]
                      {
                          IYUserInteractable* poHandler = IYUserInteractable::poGetInstance();
                          return poHandler ? poHandler->strSaveFileDialog(strFromApi(szCaption),
                                                                          strFromApi(szFilter))
                                           : QString();
                      });
}

char* API_strOpenFolderDialog(const char* szCaption)
{
    return szCallText("API_strOpenFolderDialog",
                      [&]
                      {
                          IYUserInteractable* poHandler = IYUserInteractable::poGetInstance();
                          return poHandler ? poHandler->strOpenFolderDialog(
                                                 strFromApi(szCaption),
                                                 YAppEnvironment::oGlobal().strAppDocumentsFolder() + "/")
                                           : QString();
                      });
}

bool API_bIsDeveloperMode()
{
    return tCall("API_bIsDeveloperMode", true, [] { return !YAssetManager::oGetInstance().bArchiveOpen(); });
}

char* API_strGetTextResource(const char* szAssetPath)
{
    return szCallText(
        "API_strGetTextResource",
        [&] { return QString::fromUtf8(YAssetManager::oGetInstance().oLoadAsset(strFromApi(szAssetPath))); });
}
