/*
 * Passes simulation results to whatever display has been installed, through two replaceable hooks
 * and a set of global variables. The setters store a hook under a mutex, and the delegate
 * functions copy it under the same mutex and run the copy after releasing it. The preview treats a
 * missing hook as an error when there is something to show, while the colour bar only logs it.
 */
#include "Simulation/ResultDelegation.h"

#include "Mesh/MeshIOData.h"
#include "Project/Project.h"
#include "Runtime/Environment.h"
#include "Runtime/Variable.h"
#include "Simulation/SimulationGuard.h"
#include "Simulation/SimulationNames.h"

#include <mutex>
#include <stdexcept>

namespace UIDelegation
{
namespace
{
// Guards both hooks; never held while one runs.
std::mutex s_oDisplayHookMutex;
FPreviewColoredMesh s_fnPreviewColoredMesh;
FShowColorbar s_fnShowColorbar;

// The argument is a reference, so the copy is made while the lock is held. Running the copy
// unlocked lets a hook install another hook without a deadlock.
template <class TFunction> TFunction fnCopyHook(const TFunction& fn)
{
    std::lock_guard oGuard(s_oDisplayHookMutex);
    return fn;
}

void SetVariable(const QString& strName, const QString& strValue)
{
    YEnvironment::oGlobal().poVariable(strName, true)->SetValue(strValue, true);
}

// Joins the parts with blanks. An unknown field still gets a header, and a component that is out
// of range or has an empty name is left out, as is a missing unit.
QString strColorbarHeader(quenta::io::Field eField, int iComponent)
{
    using namespace Kv::Simulation;
    const auto itName = FieldDisplayNames.find(eField);
    std::string strHeader = itName != FieldDisplayNames.end() ? itName->second : std::string("unknown field");
    const auto itComponents = FieldComponentNames.find(eField);
    // The sign is tested before the cast, which would turn -1 into a huge index.
    if (itComponents != FieldComponentNames.end() && iComponent >= 0 &&
        std::size_t(iComponent) < itComponents->second.size() &&
        !itComponents->second[std::size_t(iComponent)].empty())
        strHeader += " " + itComponents->second[std::size_t(iComponent)];
    const auto itUnit = FieldUnits.find(eField);
    if (itUnit != FieldUnits.end())
        strHeader += " " + itUnit->second;
    return QString::fromStdString(strHeader);
}
} // namespace

void SetPreviewColoredMesh(FPreviewColoredMesh fnPreview)
{
    std::lock_guard oGuard(s_oDisplayHookMutex);
    s_fnPreviewColoredMesh = std::move(fnPreview);
}

void delegatePreviewColoredMesh(const std::vector<std::shared_ptr<Kv::CMeshIOData>>& apoMeshes,
                                const Kv::Simulation::ColorLookupTable& oTable)
{
    // Clearing comes first, so the old preview is gone even when the call then fails.
    Kv::CProject::oGlobal().ClearPreviewGeometry();
    if (const FPreviewColoredMesh fn = fnCopyHook(s_fnPreviewColoredMesh))
    {
        fn(apoMeshes, oTable);
        return;
    }
    // Null meshes and meshes without vertices or triangles have nothing to show, so a list of only
    // those passes without a window.
    for (const auto& poMesh : apoMeshes)
        if (poMesh && !poMesh->aVertices.empty() && !poMesh->aTriangles.empty())
            throw std::runtime_error("Preview failed: cannot locate ProjectDisplay.");
}

void SetShowColorbar(FShowColorbar fnShow)
{
    std::lock_guard oGuard(s_oDisplayHookMutex);
    s_fnShowColorbar = std::move(fnShow);
}

void delegateUpdateColorbar(quenta::io::Field eField, int iComponent, const std::pair<float, float>& oRange)
{
    SetVariable(QStringLiteral("Project.ColorBar.Header"), strColorbarHeader(eField, iComponent));
    // Four equal steps give five ticks. A range of 0 to 200 has step 50, and two significant
    // digits turn its ticks into 0, 50, 1e+02, 1.5e+02 and 2e+02.
    const float fStep = (oRange.second - oRange.first) * 0.25f;
    for (int i = 0; i <= 4; ++i)
    {
        const float fValue = oRange.first + float(i) * fStep;
        SetVariable(QStringLiteral("Project.ColorBar.T") + QString::number(i),
                    QString().setNum(fValue, 'g', 2));
    }
    const FShowColorbar fnShow = fnCopyHook(s_fnShowColorbar);
    if (!fnShow || !fnShow())
        Kv::Simulation::LogSimulation("Cannot display colorbar: ProjectDisplay.Colorbar not found");
}
} // namespace UIDelegation
