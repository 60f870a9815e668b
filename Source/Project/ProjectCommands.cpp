// The commands addressed to the project: dispatch by name (any letter case), argument
// checks and their messages.

#include "Project/Project.h"

#include "Runtime/AppEnvironment.h"
#include "Runtime/Command.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"

#include <cmath>

namespace Kv
{

void CProject::ExecuteCommand(const YCommand& oCommand, const YEnvironment* poEnvironment)
{
    const std::shared_ptr<YCommand> poResolved = oCommand.poResolve(poEnvironment);
    if (poResolved->strReceiver().compare("Printer", Qt::CaseInsensitive) == 0)
    {
        // Printer commands go to the app's side.
        if (YAppEnvironment::oGlobal().bInteractive())
            QueueCommand(*poResolved);
        else
        {
            bAppendCommand(*poResolved);
            CSharpThreadFn();
        }
        return;
    }

    const QString& strName = poResolved->strCommand();
    const QStringList& astrResolved = poResolved->astrArguments();
    // Property keys and values, and material overrides, are taken as written: "$x" stays.
    const QStringList& astrGiven = oCommand.astrArguments();
    const auto bIs = [&strName](const char* sz) { return strName.compare(sz, Qt::CaseInsensitive) == 0; };

    if (bIs("SetRecipe"))
    {
        const QString strRecipe = astrResolved.isEmpty() ? QString() : astrResolved.first();
        DoAction(std::make_shared<CSetRecipeAction>(&m_oRecipe, strRecipe, nullptr, nullptr), 200, false);
    }
    else if (bIs("SetVoxelsPerUnit"))
    {
        if (astrResolved.isEmpty())
        {
            YSetError(YTr("SetVoxelsPerUnit: missing argument."));
            return;
        }
        bool bOk = false;
        const float f = astrResolved.first().toFloat(&bOk);
        if (!bOk || !std::isfinite(f) || !(f > 0.0f))
        {
            YSetError(YTr("SetVoxelsPerUnit: expected a positive number of voxels per unit."));
            return;
        }
        SetVoxelsPerUnit(f);
    }
    else if (bIs("SetProperty"))
    {
        if (astrGiven.size() < 2)
        {
            YSetError(oCommand.strCommand() + YTr(": Missing argument(s)"));
            return;
        }
        SetProperty(astrGiven[0], astrGiven[1]);
    }
    else if (bIs("OverrideMaterialProperty"))
    {
        if (astrGiven.size() < 2)
        {
            YSetError(oCommand.strCommand() + YTr(": Missing argument(s)"));
            return;
        }
        {
            YReadWriteMutex::CWriteLock oWrite(m_oRecipe.m_oRecipeMutex, __FILE__, __LINE__);
            std::lock_guard oGuard(oWrite);
            m_oRecipe.OverrideMaterialProperty(astrGiven[0], astrGiven[1]);
        }
        Broadcast(eProjectChanged);
    }
    else if (bIs("ClearOverriddenProperty"))
    {
        if (astrGiven.isEmpty())
        {
            YSetError(oCommand.strCommand() + YTr(": Missing argument"));
            return;
        }
        {
            YReadWriteMutex::CWriteLock oWrite(m_oRecipe.m_oRecipeMutex, __FILE__, __LINE__);
            std::lock_guard oGuard(oWrite);
            m_oRecipe.ClearOverriddenProperty(astrGiven[0]);
        }
        Broadcast(eProjectChanged);
    }
    else
    {
        YSetError(YTr("Unknown command: ") + strName);
    }
}

} // namespace Kv
