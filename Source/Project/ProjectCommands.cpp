// The commands addressed to the project: dispatch by name (any letter case), argument
// checks and their messages.

#include "Project/AppCalls.h"
#include "Project/Project.h"

#include "Runtime/AppEnvironment.h"
#include "Runtime/Command.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"
#include "Undo/ComplexAction.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace Kv
{

namespace
{

// The printing profile for a material: the current one when the material has it, else the
// material's default.
QString strProfileFor(const CMaterial& oMaterial, const QString& strCurrent)
{
    return oMaterial.bHasPrintingProfile(strCurrent) ? strCurrent : oMaterial.m_strDefaultProfile;
}

// A chosen layer thickness moves to the material's nearest option; 0 keeps following the
// profile.
double dThicknessFor(const CMaterial& oMaterial, double dCurrent)
{
    // The exact comparison with 0 is deliberate: 0 is a marker, not a measure, and a search for
    // the nearest option could turn it into a real thickness.
    return dCurrent == 0 ? 0 : oMaterial.dNearestLayerThickness(dCurrent);
}

} // namespace

// Resolves the command against the environment, then walks one chain of name comparisons.
// Arguments come from two lists: astrResolved after resolution, astrGiven as the caller wrote
// them. An argument check that fails reports through YSetError and returns before its branch has
// changed anything.
void CProject::ExecuteCommand(const YCommand& oCommand, const YEnvironment* poEnvironment)
{
    const std::shared_ptr<YCommand> poResolved = oCommand.poResolve(poEnvironment);
    // Tested before the command names, so a Printer command never enters the chain below and an
    // unknown one is not reported from here.
    if (poResolved->strReceiver().compare("Printer", Qt::CaseInsensitive) == 0)
    {
        // Printer commands go to the app's side: queued while the window runs, run here
        // without one.
        AppCalls::Send(*poResolved, !YAppEnvironment::oGlobal().bInteractive());
        return;
    }

    // poResolved is held for the whole call, which keeps the name and argument references valid;
    // the lambda below captures the name by reference too.
    const QString& strName = poResolved->strCommand();
    const QStringList& astrResolved = poResolved->astrArguments();
    // Property keys and values, and material overrides, are taken as written: "$x" stays.
    const QStringList& astrGiven = oCommand.astrArguments();
    const auto bIs = [&strName](const char* sz) { return strName.compare(sz, Qt::CaseInsensitive) == 0; };

    if (bIs("OpenProjectFile"))
    {
        if (astrResolved.isEmpty())
        {
            YSetError(YTr("OpenProjectFile: missing argument."));
            return;
        }
        // The project takes the new path at once, while the file itself is read in the action's
        // Prepare and applied to the project in its Perform.
        SetProjectFile(astrResolved.first());
        DoAction(std::make_shared<COpenProjectFileAction>(astrResolved.first()), 200, false);
        UpdateVariablesFromProperties();
    }
    else if (bIs("SaveProjectFile"))
    {
        // Without an argument the save goes to the project's present file, so a missing name is an
        // error only when there is no such file either.
        if (astrResolved.isEmpty() && strProjectFile().isEmpty())
        {
            YSetError(YTr("SaveProjectFile: file name not specified, and project was not saved previously."));
            return;
        }
        if (!astrResolved.isEmpty())
        {
            // Must come before the action is built, because the action gets its path from
            // strProjectFile() and not from the argument.
            SetProjectFile(astrResolved.first());
            // A script saves where it says, as its exports write: into a folder made for it.
            QDir().mkpath(QFileInfo(astrResolved.first()).absolutePath());
        }
        // bSave writes the property map as attributes of the Project element, so the variables
        // have to be carried over into the properties before the action runs.
        UpdatePropertiesFromVariables();
        auto poSave = std::make_shared<CSaveProjectFileAction>(strProjectFile());
        // "sync" counts only as the second argument, so an immediate save has to name its path as
        // well; given alone, "sync" would be taken as the file name.
        if (astrResolved.size() >= 2 && astrResolved[1].compare("sync", Qt::CaseInsensitive) == 0)
            // Saved before the call returns, past the action stack; the save marks the
            // project as saved when it succeeded.
            poSave->Perform(&m_oActionStack);
        else
            DoAction(poSave, 200, false);
    }
    else if (bIs("SetRecipe"))
    {
        // A missing argument is no error here: the action is then given an empty string.
        const QString strRecipe = astrResolved.isEmpty() ? QString() : astrResolved.first();
        DoAction(std::make_shared<CSetRecipeAction>(&m_oRecipe, strRecipe, nullptr, nullptr), 200, false);
    }
    else if (bIs("LoadPrinterProfile"))
    {
        // Without an argument the command does nothing and reports nothing; the message is for a
        // profile that was named but failed to load.
        if (!astrResolved.isEmpty() && !bLoadPrinterProfile(astrResolved.first()))
            YSetError(YTr("LoadPrinterProfile: error loading printer profile ") + astrResolved.first());
    }
    else if (bIs("SetPrinter") || bIs("SetMaterial") || bIs("SetPrintingProfile") || bIs("SetLayerThickness"))
        ChangePrintingSetup(strName, astrResolved);
    else if (bIs("SetVoxelsPerUnit"))
    {
        if (astrResolved.isEmpty())
        {
            YSetError(YTr("SetVoxelsPerUnit: missing argument."));
            return;
        }
        bool bOk = false;
        const float f = astrResolved.first().toFloat(&bOk);
        // toFloat also accepts texts such as "inf" and "nan", hence the separate test for a finite
        // value. "0.5" passes; "abc", "inf", "0" and "-2" are refused.
        if (!bOk || !std::isfinite(f) || !(f > 0.0f))
        {
            YSetError(YTr("SetVoxelsPerUnit: expected a positive number of voxels per unit."));
            return;
        }
        SetVoxelsPerUnit(f);
    }
    else if (bIs("SetProperty"))
    {
        // Exactly the first two arguments, key and value, are used; further ones are ignored.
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
            // The inner block limits the write lock to the change itself. It is released before
            // Broadcast, so a listener that locks the recipe does not run into a lock still held
            // by this call.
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
            // Same order as for setting an override: change under the lock, release it, then
            // announce the change.
            YReadWriteMutex::CWriteLock oWrite(m_oRecipe.m_oRecipeMutex, __FILE__, __LINE__);
            std::lock_guard oGuard(oWrite);
            m_oRecipe.ClearOverriddenProperty(astrGiven[0]);
        }
        Broadcast(eProjectChanged);
    }
    else if (bIs("CallInputShaper") || bIs("CallOutputShaper"))
    {
        // Counted as written; the action takes the resolved command.
        const bool bInput = bIs("CallInputShaper");
        // The minimum depends on the command: with three arguments CallInputShaper goes ahead,
        // while CallOutputShaper is refused.
        if (astrGiven.size() < (bInput ? 2 : 4))
        {
            YSetError(oCommand.strCommand() + YTr(": Not enough argument(s)"));
            return;
        }
        // The action shares ownership of the resolved command, which therefore outlives this call
        // if the action runs later.
        if (bInput)
            DoAction(std::make_shared<CCallInputShaperAction>(poResolved), 200, false);
        else
            DoAction(std::make_shared<CCallOutputShaperAction>(poResolved), 200, false);
    }
    else
    {
        YSetError(YTr("Unknown command: ") + strName);
    }
}

// Copies the present setup, changes the part the command names together with whatever depends on
// it, and hands the complete result to one action. Each error returns before that action is made,
// so the setup then stays as it was.
void CProject::ChangePrintingSetup(const QString& strName, const QStringList& astrArguments)
{
    const auto bIs = [&strName](const char* sz) { return strName.compare(sz, Qt::CaseInsensitive) == 0; };
    // Gives messages the usual spelling whatever case was typed: "setprinter" is reported as
    // "SetPrinter". The last case is the fallback here and in the chain below, so callers must
    // pass one of the four names.
    const char* szCommand = bIs("SetPrinter")           ? "SetPrinter"
                            : bIs("SetMaterial")        ? "SetMaterial"
                            : bIs("SetPrintingProfile") ? "SetPrintingProfile"
                                                        : "SetLayerThickness";
    if (astrArguments.isEmpty())
    {
        YSetError(QLatin1String(szCommand) + YTr(": missing argument."));
        return;
    }
    // o stays the old setup to compare with; fields of oNew that a branch leaves alone carry over
    // unchanged.
    const SPrintingSetup o = oPrintingSetup();
    SPrintingSetup oNew = o;
    QString strLabel;
    if (bIs("SetPrinter"))
    {
        // The optional second argument names the family. When it is absent or finds nothing, the
        // current printer's family is searched, so an unknown family name is not an error by
        // itself.
        std::shared_ptr<CPrinterFamily> poFamily =
            astrArguments.size() > 1 ? poFindPrinterFamily(astrArguments[1]) : nullptr;
        if (!poFamily)
            poFamily = o.poPrinter->poFamily();
        oNew.poPrinter = poFamily ? poFamily->poFindPrinter(astrArguments[0]) : nullptr;
        if (!oNew.poPrinter)
        {
            YSetError(YTr("SetPrinter: The specified printer (") + astrArguments[0] + YTr(") was not found"));
            return;
        }
        // The current material is looked for in the new printer by GUID, then by full name, and
        // finally replaced by the printer's default. A null GUID identifies nothing, so that
        // search is skipped.
        oNew.poMaterial = o.poMaterial && !o.poMaterial->m_oGuid.isNull()
                              ? oNew.poPrinter->poFindMaterial(o.poMaterial->m_oGuid)
                              : nullptr;
        if (!oNew.poMaterial && o.poMaterial)
            oNew.poMaterial = oNew.poPrinter->poFindMaterial(o.poMaterial->m_strFullName);
        if (!oNew.poMaterial)
            oNew.poMaterial = oNew.poPrinter->poDefaultMaterial();
        // Profile and thickness are worked out from the new material, since the old choices may
        // not exist there.
        oNew.strPrintingProfile = strProfileFor(*oNew.poMaterial, o.strPrintingProfile);
        oNew.dLayerThickness = dThicknessFor(*oNew.poMaterial, o.dLayerThickness);
        strLabel = YTr("Setting the current printer");
    }
    else if (bIs("SetMaterial"))
    {
        // Only the current printer's materials are searched; a material of another printer needs
        // SetPrinter first.
        oNew.poMaterial = o.poPrinter->poFindMaterial(astrArguments[0]);
        if (!oNew.poMaterial)
        {
            YSetError(YTr("SetMaterial: The specified material (") + astrArguments[0] +
                      YTr(") was not found"));
            return;
        }
        oNew.strPrintingProfile = strProfileFor(*oNew.poMaterial, o.strPrintingProfile);
        oNew.dLayerThickness = dThicknessFor(*oNew.poMaterial, o.dLayerThickness);
        strLabel = YTr("Setting the current material");
    }
    else if (bIs("SetPrintingProfile"))
    {
        // An unknown profile is not reported: strProfileFor falls back to the material's default.
        oNew.strPrintingProfile = strProfileFor(*o.poMaterial, astrArguments[0]);
        // Drops a thickness chosen earlier, so that it follows the new profile.
        oNew.dLayerThickness = 0;
        strLabel = YTr("Setting printing profile");
    }
    else
    {
        bool bOk = false;
        oNew.dLayerThickness = astrArguments[0].trimmed().toDouble(&bOk);
        // Zero is valid and returns to the profile's thickness. Unlike the material and printer
        // branches, this one does not move the value to one of the material's options.
        if (!bOk || !std::isfinite(oNew.dLayerThickness))
        {
            YSetError(YTr("SetLayerThickness: expected a floating point value for layer thickness."));
            return;
        }
        strLabel = YTr("Setting layer thickness");
    }
    auto poComplex = std::make_shared<YComplexAction>(strLabel);
    // One action carries all four values, so printer, material, profile and thickness are handed
    // over as a matching set.
    poComplex->AddAction(std::make_shared<CChangePrintingSetupAction>(
                             oNew.poPrinter, oNew.poMaterial, oNew.strPrintingProfile, oNew.dLayerThickness),
                         0.01f);
    DoAction(poComplex, 200, false);
}

} // namespace Kv
