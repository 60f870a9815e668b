// The project as recipes and shapers see it, installed while the engine library loads.
#include "Framework/RecipeProject.h"

#include "Project/AppCalls.h"
#include "Project/Material.h"
#include "Project/PrintProfiles.h"
#include "Project/PrinterProfile.h"
#include "Project/Project.h"
#include "Project/UIDelegation.h"
#include "Runtime/Command.h"

namespace Kv
{

namespace
{

// Holds no state: queries about the project look up CProject::oGlobal() when they are called, so
// shapers see the printer, material and profile of that moment and not those of the time of
// installation.
class CRecipeProject final : public IRecipeProject
{
public:
    CVoxelSize oVoxelSize() const override { return CProject::oGlobal().oVoxelSize(); }
    TY3Vector<float> vecMaterialThickening() const override
    {
        const CProject& oProject = CProject::oGlobal();
        // The local shared pointer keeps the material alive for the whole call, even if the
        // project takes another one meanwhile. The thickening depends on the printing profile and
        // layer thickness as well as on the material.
        if (const std::shared_ptr<CMaterial> poMaterial = oProject.poMaterial())
            return poMaterial->vecThickening(oProject.strPrintingProfile(), oProject.dLayerThickness());
        // Without a material the interface's own default applies.
        return IRecipeProject::vecMaterialThickening();
    }
    EAlignmentHeuristic eAlignmentHeuristic() const override
    {
        return CProject::oGlobal().eAlignmentHeuristic();
    }
    QString strMaterialProperty(const QString& strName) const override
    {
        const CProject& oProject = CProject::oGlobal();
        if (const std::shared_ptr<CMaterial> poMaterial = oProject.poMaterial())
            return poMaterial->strGetProperty(strName, QString(), oProject.strPrintingProfile(),
                                              oProject.dLayerThickness());
        // Without a material the answer is a null string, which callers can't tell from a property
        // whose value is empty.
        return QString();
    }
    // Reaches the same app receiver as the project's progress calls; the result of the call is
    // dropped, so a shaper does not learn whether the app handled it.
    void CallApp(const QString& strCommand, const QStringList& astrArguments) const override
    {
        AppCalls::bCall(YCommand(QStringLiteral("CallbacksInternal"), strCommand, astrArguments));
    }
    // Gathers the values into a plain copy, so later changes to the project don't reach a set-up
    // already handed out. The values are read one after another, not under a common lock.
    SPrintSetup oPrintSetup() const override
    {
        const CProject& oProject = CProject::oGlobal();
        SPrintSetup o;
        o.dLayerThickness = oProject.dLayerThickness();
        o.strPrintingProfile = oProject.strPrintingProfile();
        // Without a printer the volume, resolution and padding keep the defaults of SPrintSetup,
        // while layer thickness and profile are still filled in.
        if (const std::shared_ptr<CPrinter> poPrinter = oProject.poPrinter())
        {
            o.vecPrintVolume = poPrinter->m_vecPrintVolume;
            o.vecOpticalResolution = {poPrinter->m_anOpticalResolution[0], poPrinter->m_anOpticalResolution[1]};
            o.vecImagePadding = {poPrinter->m_anImagePadding[0], poPrinter->m_anImagePadding[1]};
        }
        return o;
    }
    // Makes a new object on each call from the current printer and material. Either pointer may be
    // null and is passed on as it is.
    std::shared_ptr<IPrintProfiles> poPrintProfiles() const override
    {
        const CProject& oProject = CProject::oGlobal();
        return std::make_shared<CPrinterProfiles>(oProject.poPrinter(), oProject.poMaterial());
    }
    // Changes the printer object that the project shares, so other holders of the same CPrinter
    // see the new volume. With no printer the call has no effect.
    void SetPrintVolume(const TY3Vector<float>& vecVolume) override
    {
        if (const std::shared_ptr<CPrinter> poPrinter = CProject::oGlobal().poPrinter())
            poPrinter->SetPrintVolume(vecVolume);
    }
    // The caller's write access to the returns is handed through, so the project works under the
    // access the caller already has and need not take another.
    void UpdateDensityMainResult(const std::shared_ptr<CDensityInstance>& poInstance,
                                 const std::shared_ptr<CRecipe::CWriteAccessReturns>& poReturns) override
    {
        CProject::oGlobal().UpdateDensityMainResult(poInstance, poReturns);
    }
    void ClearDensityMainResult(const std::shared_ptr<CRecipe::CWriteAccessReturns>& poReturns) override
    {
        CProject::oGlobal().ClearDensityMainResult(poReturns);
    }
    void AddPreviewGeometry(const std::shared_ptr<CGeometryInstance>& poInstance) override
    {
        CProject::oGlobal().AddPreviewGeometry(poInstance);
    }
    void ClearPreviewGeometry() override { CProject::oGlobal().ClearPreviewGeometry(); }
    void ClearSpecificPreviewGeometry(const std::shared_ptr<CGeometryInstance>& poInstance) override
    {
        CProject::oGlobal().ClearSpecificPreviewGeometry(poInstance);
    }
    void RestorePreviewGeometry() override { CProject::oGlobal().RestorePreviewGeometry(); }
};

// Exists for its constructor, which registers the project's implementation as a side effect of
// static initialisation.
struct SInstaller
{
    SInstaller()
    {
        // Never destroyed: shapers may ask until the process ends.
        static CRecipeProject* s_poProject = new CRecipeProject;
        IRecipeProject::Install(s_poProject);
    }
};
// Constructed with the other globals of this source file. The order across source files is not
// fixed, so static constructors elsewhere must not count on the project being installed.
const SInstaller s_oInstaller;

} // namespace

} // namespace Kv
