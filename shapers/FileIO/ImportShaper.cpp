/*
 * Gives the imports their common steps: finding the named file, storing the item read from it as
 * the call's result, and notifying the app in interactive runs.
 */
#include "FileIO/ImportShaper.h"

#include "Framework/Recipe.h"
#include "Framework/RecipeProject.h"
#include "Runtime/AppEnvironment.h"

#include <QDir>
#include <QFileInfo>

namespace Kv::ImportShaper
{

void Finish(const YEnvironment& oArguments, CRecipe* poRecipe, std::shared_ptr<IOperand::IItem> poItem)
{
    // Set before the assignment, which takes the item over and offers it to the cache.
    poItem->bFromFile = true;
    poRecipe->bAssignReturn(oArguments, 0, std::move(poItem), true);
}

void CallAppWhenInteractive(const QString& strCommand, const QStringList& astrArguments)
{
    if (!YAppEnvironment::oGlobal().bInteractive())
        return;
    if (const IRecipeProject* poProject = IRecipeProject::poGlobal())
        poProject->CallApp(strCommand, astrArguments);
}

QString strFileNamePart(const QString& strPath)
{
    // A missing separator gives -1, so a bare name is returned whole; a path ending in a separator
    // gives an empty text.
    const int iSlash =
        std::max(strPath.lastIndexOf(QLatin1Char('/')), strPath.lastIndexOf(QLatin1Char('\\')));
    return strPath.mid(iSlash + 1);
}

QString strResolveInputPath(const QString& strPath)
{
    if (strPath.isEmpty() || QFileInfo::exists(strPath))
        return strPath;
    const QString strFolder = YAppEnvironment::oGlobal().strAppPath();
    if (strFolder.isEmpty())
        return strPath;
    // With the folder "/app", "parts/a.stl" is tried as "/app/parts/a.stl" and then as
    // "/app/a.stl". An absolute path goes straight to the second form.
    if (QDir::isRelativePath(strPath))
    {
        const QString strBeside = strFolder + QLatin1Char('/') + strPath;
        if (QFileInfo::exists(strBeside))
            return strBeside;
    }
    const QString strCandidate = strFolder + QLatin1Char('/') + strFileNamePart(strPath);
    return QFileInfo::exists(strCandidate) ? strCandidate : strPath;
}

} // namespace Kv::ImportShaper
