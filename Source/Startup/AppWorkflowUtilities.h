#pragma once

// Steps of the app workflow that start-up and the flat interface share: finding an app
// package shipped with the program, and making an app's own settings and documents folders.

#include <QString>

namespace Kv
{

class CAppWorkflowUtilities
{
public:
    // The first (by name) "<name>*.kvapp" of the resources folder, with its folder; empty
    // when there is none.
    static QString strGetAppFromResources(const QString& strName);
    // The settings and documents folders of the app named by "AppName" of its
    // Configuration.xml ("Development" when empty).
    static void CreateCSharpAppFolders();
};

} // namespace Kv
