/*
 * Writes a mesh as a 3MF package through lib3mf. WriteTo3MF creates a model, AddMeshObject fills
 * it with the mesh and a build item, and WriteBeside saves it to a temporary file, checks that and
 * renames it over the target. Inside, failures travel as exceptions; WriteTo3MF turns them into
 * the error report and false. Handles are released by scope objects, also when an exception
 * passes. A static initialiser installs WriteTo3MF as the hook for the mesh export of density
 * fields.
 */
#include "FileIO/Kv3MF.h"

#include "Mesh/MeshFormats.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"

#include <QFileInfo>
#include <QString>
#include <QTemporaryFile>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

// lib3mf's Windows-style types stay in this file.
#include <Model/COM/NMR_DLLInterfaces.h>

namespace Kv::Kv3MF
{

namespace
{

// Used only in the text of CheckHandle's exception, where no lib3mf call supplied a code.
constexpr DWORD nInvalidParameter = 2;

// The identity as lib3mf stores transforms: three rows of four (the last column the
// translation).
NMR::MODELTRANSFORM oIdentityTransform()
{
    NMR::MODELTRANSFORM o{};
    for (int i = 0; i < 3; ++i)
        o.m_fFields[i][i] = 1.0f;
    return o;
}

// lib3mf's handles are pointers to its base type; the engine's headers hold them as void*.
using THandle = NMR::PLib3MFBase*;
// Casts without any check, so p must have been stored from a lib3mf base pointer.
THandle h(void* p)
{
    return static_cast<THandle>(p);
}

// A handle released when the scope ends.
struct SHandle
{
    // The wrapper must outlive this object. The address of p goes to the lib3mf call that fills
    // it; if the call fails and p stays null, the release does nothing. A copy would release the
    // same handle twice.
    const CWrapper& oWrapper;
    THandle p = nullptr;
    ~SHandle() { oWrapper.Release(p); }
};

} // namespace

void CWrapper::Check(long hResult, void* pInstance) const
{
    if (hResult == LIB3MF_OK)
        return;
    // lib3mf's own text is used when there is an instance to ask and it has one. Otherwise the
    // generic text stays, giving for example "lib3mf error (5)". The text is copied into strText
    // before unwinding can release the instance that may own it.
    DWORD nCode = 0;
    LPCSTR szMessage = nullptr;
    std::string strText = "lib3mf error";
    if (pInstance && NMR::lib3mf_getlasterror(h(pInstance), &nCode, &szMessage) == LIB3MF_OK && szMessage)
        strText = szMessage;
    throw std::runtime_error(strText + " (" + std::to_string(hResult) + ")");
}

void CWrapper::CheckHandle(void* pHandle, const char* szCall) const
{
    if (!pHandle)
        throw std::runtime_error(std::string(szCall) + ": no object (lib3mf error " +
                                 std::to_string(nInvalidParameter) + ")");
}

void CWrapper::Release(void* pHandle) const
{
    if (pHandle)
        NMR::lib3mf_release(h(pHandle));
}

std::tuple<std::shared_ptr<CWrapper>, std::shared_ptr<CModel>> oInitModelAndWrapper()
{
    auto poWrapper = std::make_shared<CWrapper>();
    if (!poWrapper)
        throw std::runtime_error("Cannot load 3mf library");
    THandle pModel = nullptr;
    // No object exists yet to ask for an error text, hence the null instance.
    poWrapper->Check(NMR::lib3mf_createmodel(&pModel), nullptr);
    poWrapper->CheckHandle(pModel, "lib3mf_createmodel");
    // From here CModel owns the handle. It also shares the wrapper, which its destructor needs for
    // the release.
    return {poWrapper, std::make_shared<CModel>(poWrapper, pModel)};
}

int AddMeshObject(const std::shared_ptr<CWrapper>& poWrapper, const std::shared_ptr<CModel>& poModel,
                  const CMeshView& oMesh)
{
    if (!poWrapper)
        throw std::runtime_error("Cannot load 3mf library");
    const THandle pModel = h(poModel->pHandle());
    SHandle oObject{*poWrapper};
    poWrapper->Check(NMR::lib3mf_model_addmeshobject(pModel, &oObject.p), pModel);
    if (!oObject.p)
        throw std::runtime_error("Could not create mesh object for 3mf export");

    // Every vertex is written, even one that no live triangle uses, so the view's corner indices
    // stay valid without renumbering.
    std::vector<NMR::MODELMESHVERTEX> aFileVertices(oMesh.nVertexCount());
    for (uint32_t i = 0; i < oMesh.nVertexCount(); ++i)
    {
        const TY3Vector<float> vec = oMesh.vecPlaced(i);
        for (int a = 0; a < 3; ++a)
            aFileVertices[i].m_fPosition[a] = vec[a];
    }
    std::vector<NMR::MODELMESHTRIANGLE> aFileTriangles;
    // Reserves for the upper bound, since triangles that are not live are left out below.
    aFileTriangles.reserve(oMesh.nTriangleCount());
    for (uint32_t t = 0; t < oMesh.nTriangleCount(); ++t)
        if (oMesh.bLive(t))
        {
            const uint32_t* pn = oMesh.pnCorners(t);
            aFileTriangles.push_back({{pn[0], pn[1], pn[2]}});
        }
    poWrapper->Check(NMR::lib3mf_meshobject_setgeometry(oObject.p, aFileVertices.data(),
                                                        DWORD(aFileVertices.size()), aFileTriangles.data(),
                                                        DWORD(aFileTriangles.size())),
                     oObject.p);

    NMR::MODELTRANSFORM oIdentity = oIdentityTransform();
    // A mesh object alone is only a resource; the build item is what places it in the print.
    SHandle oItem{*poWrapper};
    poWrapper->Check(NMR::lib3mf_model_addbuilditem(pModel, oObject.p, &oIdentity, &oItem.p), pModel);
    poWrapper->CheckHandle(oItem.p, "lib3mf_model_addbuilditem");
    DWORD nId = 0;
    poWrapper->Check(NMR::lib3mf_resource_getresourceid(oObject.p, &nId), oObject.p);
    return int(nId);
}

namespace
{

// Writes the model beside the target, checks the package and renames it over the target;
// raises on failure, leaving the target as it was.
void WriteBeside(const CWrapper& oWrapper, const CModel& oModel, const std::filesystem::path& oPath)
{
    const QString strTarget = QString::fromStdString(oPath.string());
    SHandle oWriter{oWrapper};
    oWrapper.Check(NMR::lib3mf_model_querywriter(h(oModel.pHandle()), "3mf", &oWriter.p), oModel.pHandle());
    if (!oWriter.p)
        throw std::runtime_error(YTr("Could not create writer for 3mf export").toStdString());

    // The temporary file lies in the target's own folder, because a rename cannot cross file
    // systems. For "/out/a.3mf" the template is "/out/.a.3mf.XXXXXX", whose last part Qt makes
    // unique.
    QTemporaryFile oTemporary(QFileInfo(strTarget).absolutePath() + QStringLiteral("/.") +
                              QFileInfo(strTarget).fileName() + QStringLiteral(".XXXXXX"));
    if (!oTemporary.open())
        throw std::runtime_error(strTarget.toStdString() + ": " +
                                 YTr("Error opening file for writing.").toStdString() + " " +
                                 oTemporary.errorString().toStdString());
    // Only the reserved name is needed, as lib3mf opens the file by path. Closing keeps the file,
    // and auto-removal still deletes it if anything below raises.
    oTemporary.close();
    const std::string strWritten = oTemporary.fileName().toStdString();
    oWrapper.Check(NMR::lib3mf_writer_writetofileutf8(oWriter.p, strWritten.c_str()), oWriter.p);

    // A package is a zip archive: it must begin with a local header and end with the
    // end-of-directory record.
    std::ifstream oFile(strWritten, std::ios::binary);
    char acHead[4] = {};
    oFile.read(acHead, 4);
    // The end-of-directory record is 22 bytes long when it carries no archive comment, so its
    // signature starts there. In a shorter file the read or the seek fails, and the stream test
    // below rejects it.
    oFile.seekg(-22, std::ios::end);
    char acTail[4] = {};
    oFile.read(acTail, 4);
    if (!oFile || std::string(acHead, 4) != "PK\x03\x04" || std::string(acTail, 4) != "PK\x05\x06")
        throw std::runtime_error(strTarget.toStdString() + ": " + YTr("Error writing file.").toStdString());
    // The permissions a plain new file, or the earlier file, would have.
    oTemporary.setPermissions(QFileInfo::exists(strTarget) ? QFile::permissions(strTarget)
                                                           : QFile::ReadOwner | QFile::WriteOwner |
                                                                 QFile::ReadGroup | QFile::ReadOther);
    std::error_code oError;
    // The overload with an error code is used so that a failure is raised with the target's name
    // in the text.
    std::filesystem::rename(strWritten, oPath, oError);
    if (oError)
        throw std::runtime_error(strTarget.toStdString() + ": " + YTr("Error writing file.").toStdString() +
                                 " " + oError.message());
    // Switched off only once the rename has succeeded; until then every exit must delete the
    // temporary file.
    oTemporary.setAutoRemove(false);
}

} // namespace

bool WriteTo3MF(const CMeshView& oMesh, const std::filesystem::path& oPath, IYActionProgress* poProgress)
{
    try
    {
        const auto [poWrapper, poModel] = oInitModelAndWrapper();
        // The progress is asked only here, before the mesh is converted. Once the writing has
        // begun it runs to its end.
        if (poProgress && poProgress->bAbortAction())
            return false;
        AddMeshObject(poWrapper, poModel, oMesh);
        WriteBeside(*poWrapper, *poModel, oPath);
        return true;
    }
    catch (const std::exception& o)
    {
        YSetError(QString::fromStdString(o.what()));
    }
    catch (...)
    {
        YSetError(YTr("An unknown error occurred."));
    }
    return false;
}

namespace
{

// The mesh export of density fields reaches this writer through its hook.
const bool s_bInstalled = (Set3MFWriter(static_cast<F3MFWriter>(&WriteTo3MF)), true);

} // namespace

} // namespace Kv::Kv3MF
