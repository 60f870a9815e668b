/*
 * Turns a file into a geometry item, choosing the reader by the lower-cased suffix: lattice and
 * point suffixes go to poReadLatticeBranch, the two archive suffixes to poReadArchiveFile and
 * everything else to poReadMeshFile. Each reader returns an empty pointer on failure, and bRun
 * then returns false without calling ImportShaper::Finish. Archives are unpacked by walking their
 * manifest once, with contents put into the reader's object store by uuid as they are met. Only
 * the mesh path goes on to set a shrinkage and a voxelization bias, which depends on whether the
 * mesh is watertight.
 */
#include "FileIO/OpenModelFile.h"

#include "Archive/ProjectFileReader.h"
#include "FileIO/ImportShaper.h"
#include "Framework/OperandParameters.h"
#include "Framework/Recipe.h"
#include "Framework/RecipeProject.h"
#include "Framework/ShaperRegistration.h"
#include "GeometryInstance/AssemblyInstance.h"
#include "GeometryInstance/LatticeInstance.h"
#include "GeometryInstance/OrientedPointCloudInstance.h"
#include "LatticeInstance/Lattice.h"
#include "LatticeInstance/OrientedPointCloud.h"
#include "Math/VectorFromString.h"
#include "Mesh/Assembly.h"
#include "Mesh/Solid.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/AppEnvironment.h"
#include "Runtime/AssetProvider.h"
#include "Runtime/Environment.h"
#include "Runtime/Error.h"
#include "Runtime/RunReport.h"
#include "Runtime/Translation.h"

#include <QFileInfo>
#include <QUuid>
#include <QXmlStreamReader>

namespace Kv
{

namespace
{

// Ignores case, so manifest elements match however their names are capitalised.
bool bNamed(const QStringRef& strName, const char* szName)
{
    return strName.compare(QLatin1String(szName), Qt::CaseInsensitive) == 0;
}

// Reads the top-level element named szArchive of the archive's manifest (any other is
// skipped whole) and, inside it, the content elements (stored by uuid) and the instance
// elements; the last instance read is the result. Empty when the archive element holds no
// instance, or when a content element cannot be read (its reader may have stopped inside
// it, so nothing after it can be trusted).
template <class TInstance>
std::shared_ptr<TInstance> poReadArchiveManifest(CProjectFileReader& oReader, const char* szArchive,
                                                 const char* szInstance)
{
    QXmlStreamReader& oXml = oReader.oXml();
    std::shared_ptr<TInstance> poResult;
    // readNextStartElement returns false at the end tag of the current element, which is what ends
    // both loops. Each branch must therefore consume its element whole, by a reader or by
    // skipCurrentElement; otherwise the next call would step into that element's children and take
    // them for siblings.
    while (oXml.readNextStartElement())
    {
        if (!bNamed(oXml.name(), szArchive))
        {
            oXml.skipCurrentElement();
            continue;
        }
        while (oXml.readNextStartElement())
        {
            const QStringRef strName = oXml.name();
            // Made anew for each element, so an id cannot carry over from the content before. The
            // same variable goes to the content's reader and then to the object store.
            QUuid oUuid;
            if (bNamed(strName, szInstance))
            {
                // A damaged instance ends the archive without a result.
                if (std::shared_ptr<TInstance> po = TInstance::poLoadFromProjectFile(oReader))
                    poResult = std::move(po);
                else
                    return {};
            }
            else if constexpr (std::is_same_v<TInstance, CAssemblyInstance>)
            {
                if (bNamed(strName, "Solid"))
                {
                    std::shared_ptr<CSolid> po = CSolid::poLoadFromProjectFile(oReader, oUuid);
                    if (!po)
                        return {};
                    oReader.oObjectStore().oStoreObject(po, &oUuid);
                }
                else if (bNamed(strName, "Assembly"))
                {
                    std::shared_ptr<CAssembly> po = CAssembly::poLoadFromProjectFile(oReader, oUuid);
                    if (!po)
                        return {};
                    oReader.oObjectStore().oStoreObject(po, &oUuid);
                }
                else
                    oXml.skipCurrentElement();
            }
            else
            {
                if (bNamed(strName, "Lattice"))
                {
                    std::shared_ptr<CLattice> po = CLattice::poLoadFromProjectFile(oReader, oUuid);
                    if (!po)
                        return {};
                    oReader.oObjectStore().oStoreObject(po, &oUuid);
                }
                else
                    oXml.skipCurrentElement();
            }
        }
        // Only the first matching archive element is read; a second one after it is ignored.
        break;
    }
    // readNextStartElement also returns false on malformed XML, so a loop cut short looks like a
    // normal end. This check tells the two apart and drops an instance that was already read from
    // a damaged manifest.
    if (oXml.hasError())
        return {};
    return poResult;
}

// The archive's bytes opened as a project-file container; false after the report when
// they cannot be read or opened.
bool bOpenArchive(const QString& strPath, const QByteArray& abArchive, CProjectFileReader& oReader,
                  const char* szOpenError)
{
    // An empty array counts as an unreadable file, and the container is then not opened at all.
    if (!abArchive.isEmpty() && oReader.bOpen(abArchive))
        return true;
    YSetError(YTr(szOpenError) + strPath);
    return false;
}

// Only dxf and ltcx have readers of their own here. Any other suffix, such as xyz, is taken for a
// point file, so the caller must first check it with bIsLatticeSuffix.
std::shared_ptr<IOperand::IItem> poReadLatticeBranch(const QString& strPath, const QString& strSuffix,
                                                     IYActionProgress* poProgress)
{
    if (strSuffix == QLatin1String("dxf") || strSuffix == QLatin1String("ltcx"))
    {
        const bool bDXF = strSuffix == QLatin1String("dxf");
        std::shared_ptr<CLattice> poLattice =
            bDXF ? CLattice::poReadDXF(strPath) : CLattice::poReadLatticeXML(strPath);
        if (!poLattice)
        {
            YSetError((bDXF ? YTr("OpenModelFile: Error reading DXF file ")
                            : YTr("OpenModelFile: Error reading LTCX file ")) +
                      strPath);
            return {};
        }
        return std::make_shared<CLatticeInstance>(std::move(poLattice));
    }
    std::shared_ptr<CLattice> poLattice = CLattice::poReadPointFile(strPath, poProgress);
    if (!poLattice)
    {
        YSetError(YTr("OpenModelFile: Error reading point cloud file ") + strPath);
        return {};
    }
    // When the conversion yields no cloud, control falls through and the points are still returned
    // as a plain lattice. That is why poLattice is not moved into the conversion.
    if (poLattice->m_bOrientedPointCloud)
        if (std::shared_ptr<COrientedPointCloud> poCloud = COrientedPointCloud::poFromLattice(poLattice))
            return std::make_shared<COrientedPointCloudInstance>(std::move(poCloud));
    return std::make_shared<CLatticeInstance>(std::move(poLattice));
}

} // namespace

TShaperParameterList COpenModelFile::aGetReturns()
{
    return {std::make_shared<CGeometryParameter>(QString())};
}

QString COpenModelFile::strDescription()
{
    return YTr("Opens a model file in one of the supported formats (`.dxf`, `.obj`, `.stl`, `.step`), and "
               "returns its contents as geometry.") +
           strParameterLines();
}

QString COpenModelFile::strResolvePath(const QString& strPath)
{
    return ImportShaper::strResolveInputPath(strPath);
}

namespace
{

// An archive (ktb meshes, ktw lattices) read whole; null after the message.
std::shared_ptr<IOperand::IItem> poReadArchiveFile(const QString& strPath, bool bMeshes)
{
    // The reader shares the bytes: they live as long as it does.
    const QByteArray abArchive = oYLoadAsset(strPath);
    // Declared after the bytes and therefore destroyed before them; keep this order.
    CProjectFileReader oReader;
    if (!bOpenArchive(strPath, abArchive, oReader,
                      bMeshes ? "OpenModelFile: Error reading KTB file: "
                              : "OpenModelFile: Error reading KTW file: "))
        return nullptr;
    std::shared_ptr<IOperand::IItem> po;
    if (bMeshes)
        po = poReadArchiveManifest<CAssemblyInstance>(oReader, "MeshArchive", "AssemblyInstance");
    else
        po = poReadArchiveManifest<CLatticeInstance>(oReader, "LatticeArchive", "LatticeInstance");
    if (!po && bMeshes)
        YSetError(YTr("OpenModelFile: Error reading KTB file ") + strPath);
    return po;
}

} // namespace

// Reads the policies and the bias first, so a value that cannot be read ends the import before the
// file is touched. The bias is not applied here: it goes back through fBias for bRun to adjust and
// set.
std::shared_ptr<CAssembly> COpenModelFile::poReadMeshFile(const QString& strPath, const CCall& oCall,
                                                          IYActionProgress* poProgress, float& fBias) const
{
    QString strOpenMesh, strNonManifold, strCavity;
    if (!oCall.bRead(m_strOpenMeshPolicy, strOpenMesh) ||
        !oCall.bRead(m_strNonManifoldPolicy, strNonManifold) || !oCall.bRead(m_strCavityPolicy, strCavity) ||
        !oCall.bRead(m_fVoxelizationBias, fBias))
        return nullptr;
    const QString strPrefix = oCall.strShaper() + QStringLiteral(": ");
    const CAssembly::EOpenMeshPolicy eOpenMesh = CAssembly::eParseOpenMeshPolicy(strOpenMesh, strPrefix);
    const CAssembly::ENonManifoldMeshPolicy eNonManifold =
        CAssembly::eParseNonManifoldMeshPolicy(strNonManifold, strPrefix);
    const CAssembly::ECavityPolicy eCavity = CAssembly::eParseCavityPolicy(strCavity, strPrefix);

    std::shared_ptr<CAssembly> poAssembly =
        CAssembly::poLoadFromFile(strPath, poProgress, eOpenMesh, eNonManifold, eCavity, false);
    if (!poAssembly)
    {
        // An aborted read also comes back empty. Asking for the abort first keeps a cancelled
        // import from being announced as a rejected mesh. The progress object may be null, and an
        // empty result then counts as a read error.
        if (poProgress && poProgress->bAbortAction())
            return nullptr;
        ImportShaper::CallAppWhenInteractive(QStringLiteral("OnMeshRejected"), {strPath});
        YSetError(YTr("OpenModelFile: Error reading mesh file ") + strPath);
        return nullptr;
    }
    // Sums the repairs over all solids: one solid with 3 fixed edges and another with 2 unfixed
    // ones are reported once, as "3" and "2". Nothing is reported when both sums are zero. Unfixed
    // edges do not fail the import, as the assembly is returned either way.
    uint64_t nFixed = 0, nUnfixed = 0;
    for (const std::shared_ptr<CSolid>& poSolid : poAssembly->apoSolids())
    {
        nFixed += poSolid->aFixedEdges.size();
        nUnfixed += poSolid->aUnfixedEdges.size();
    }
    if (nFixed != 0 || nUnfixed != 0)
        ImportShaper::CallAppWhenInteractive(
            QStringLiteral("OnMeshError"),
            {QString::number(qulonglong(nFixed)), QString::number(qulonglong(nUnfixed))});
    return poAssembly;
}

namespace
{

// Expects the suffix in lower case, since the comparison is exact. A suffix added to this list
// goes to the point file reader unless poReadLatticeBranch gets a case for it.
bool bIsLatticeSuffix(const QString& strSuffix)
{
    static const char* const aszLatticeSuffixes[] = {"dxf", "ltcx", "asc", "pts", "xyz", "pty", "ptcld"};
    for (const char* sz : aszLatticeSuffixes)
        if (strSuffix == QLatin1String(sz))
            return true;
    return false;
}

} // namespace

bool COpenModelFile::bRun(const CCall& oCall, IYActionProgress* poProgress)
{
    QString strPath = oCall[m_strFileName];
    if (strPath.isEmpty())
        return false;
    strPath = strResolvePath(strPath);

    const QString strFileName = ImportShaper::strFileNamePart(strPath);
    // The last dot decides: "Part.v2.STL" gives "stl". A name without a dot gives an empty suffix,
    // which matches no list below and so ends up with the mesh reader.
    const int iDot = strFileName.lastIndexOf(QLatin1Char('.'));
    const QString strSuffix = iDot < 0 ? QString() : strFileName.mid(iDot + 1).toLower();

    if (strSuffix == QLatin1String("ktb") || strSuffix == QLatin1String("ktw") || bIsLatticeSuffix(strSuffix))
    {
        // Past the lattice suffixes only ktb and ktw can get here, so a false flag means ktw.
        std::shared_ptr<IOperand::IItem> po =
            bIsLatticeSuffix(strSuffix) ? poReadLatticeBranch(strPath, strSuffix, poProgress)
                                        : poReadArchiveFile(strPath, strSuffix == QLatin1String("ktb"));
        if (!po)
            return false;
        ImportShaper::Finish(oCall.oArguments(), &oCall.oRecipe(), std::move(po));
        return true;
    }

    // Mesh files.
    float fBias = 0;
    const std::shared_ptr<CAssembly> poAssembly = poReadMeshFile(strPath, oCall, poProgress, fBias);
    if (!poAssembly)
        return false;

    // The assembly is shared with the instance, not moved into it, because it is asked below
    // whether it is watertight.
    auto poInstance = std::make_shared<CAssemblyInstance>(poAssembly);
    // One on each axis stays in force when the recipe gives no text for the property.
    TY3Vector<float> vecShrinkage(1, 1, 1);
    const QString strShrinkage =
        oCall.oRecipe().strOverriddenProperty(QStringLiteral("shrinkageCompensation"), QString());
    if (!strShrinkage.isEmpty())
        bYVectorFromString(strShrinkage, &vecShrinkage);
    poInstance->SetShrinkageComp(vecShrinkage, 0.0f);

    // A watertight mesh keeps the bias of the call, even a negative one. For an open mesh the y
    // thickening acts as a lower bound: with the fallback value of 0.5, a bias of 0 or -0.3
    // becomes 0.5, while 0.8 stays as it is.
    float fUsedBias = fBias;
    if (!poAssembly->bWatertight())
    {
        const IRecipeProject* poProject = IRecipeProject::poGlobal();
        // The fixed vector stands in when there is no global project. Only its middle component is
        // used here.
        const TY3Vector<float> vecThickening =
            poProject ? poProject->vecMaterialThickening() : TY3Vector<float>(0.25f, 0.5f, 0.75f);
        if (vecThickening.y > fBias)
        {
            fUsedBias = vecThickening.y;
            // Tells the user that the bias in use differs from the one entered; nothing is
            // reported when the given bias was already large enough.
            YReportInfo(strFileName + YTr(": Increasing voxelization bias of non-watertight mesh"));
        }
    }
    poInstance->SetBias(fUsedBias);
    ImportShaper::Finish(oCall.oArguments(), &oCall.oRecipe(), std::move(poInstance));
    return true;
}

namespace
{
KV_REGISTER_SHAPER(COpenModelFile, "OpenModelFile", SHAPER_TYPE_FILTER);
} // namespace

} // namespace Kv
