#include "FileIO/Kv3MF.h"

#include "Contouring/ExportHooks.h"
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
THandle h(void* p)
{
    return static_cast<THandle>(p);
}

// A handle released when the scope ends.
struct SHandle
{
    const CWrapper& oWrapper;
    THandle p = nullptr;
    ~SHandle() { oWrapper.Release(p); }
};

} // namespace

void CWrapper::Check(long hResult, void* pInstance) const
{
    if (hResult == LIB3MF_OK)
        return;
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
    poWrapper->Check(NMR::lib3mf_createmodel(&pModel), nullptr);
    poWrapper->CheckHandle(pModel, "lib3mf_createmodel");
    return {poWrapper, std::make_shared<CModel>(poWrapper, pModel)};
}

int AddMeshObject(const std::shared_ptr<CWrapper>& poWrapper, const std::shared_ptr<CModel>& poModel,
                  const TContourVertices& aVertices, const TContourTriangles& aTriangles)
{
    if (!poWrapper)
        throw std::runtime_error("Cannot load 3mf library");
    const THandle pModel = h(poModel->pHandle());
    SHandle oMesh{*poWrapper};
    poWrapper->Check(NMR::lib3mf_model_addmeshobject(pModel, &oMesh.p), pModel);
    if (!oMesh.p)
        throw std::runtime_error("Could not create mesh object for 3mf export");

    std::vector<NMR::MODELMESHVERTEX> aFileVertices(aVertices.size());
    for (size_t i = 0; i < aVertices.size(); ++i)
        for (int a = 0; a < 3; ++a)
            aFileVertices[i].m_fPosition[a] = aVertices[i][a];
    std::vector<NMR::MODELMESHTRIANGLE> aFileTriangles(aTriangles.size());
    for (size_t i = 0; i < aTriangles.size(); ++i)
        for (int a = 0; a < 3; ++a)
            aFileTriangles[i].m_nIndices[a] = aTriangles[i][a];
    poWrapper->Check(NMR::lib3mf_meshobject_setgeometry(oMesh.p, aFileVertices.data(),
                                                        DWORD(aFileVertices.size()), aFileTriangles.data(),
                                                        DWORD(aFileTriangles.size())),
                     oMesh.p);

    NMR::MODELTRANSFORM oIdentity = oIdentityTransform();
    SHandle oItem{*poWrapper};
    poWrapper->Check(NMR::lib3mf_model_addbuilditem(pModel, oMesh.p, &oIdentity, &oItem.p), pModel);
    poWrapper->CheckHandle(oItem.p, "lib3mf_model_addbuilditem");
    DWORD nId = 0;
    poWrapper->Check(NMR::lib3mf_resource_getresourceid(oMesh.p, &nId), oMesh.p);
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

    QTemporaryFile oTemporary(QFileInfo(strTarget).absolutePath() + QStringLiteral("/.") +
                              QFileInfo(strTarget).fileName() + QStringLiteral(".XXXXXX"));
    if (!oTemporary.open())
        throw std::runtime_error(strTarget.toStdString() + ": " +
                                 YTr("Error opening file for writing.").toStdString() + " " +
                                 oTemporary.errorString().toStdString());
    oTemporary.close();
    const std::string strWritten = oTemporary.fileName().toStdString();
    oWrapper.Check(NMR::lib3mf_writer_writetofileutf8(oWriter.p, strWritten.c_str()), oWriter.p);

    // A package is a zip archive: it must begin with a local header and end with the
    // end-of-directory record.
    std::ifstream oFile(strWritten, std::ios::binary);
    char acHead[4] = {};
    oFile.read(acHead, 4);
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
    std::filesystem::rename(strWritten, oPath, oError);
    if (oError)
        throw std::runtime_error(strTarget.toStdString() + ": " + YTr("Error writing file.").toStdString() +
                                 " " + oError.message());
    oTemporary.setAutoRemove(false);
}

} // namespace

bool WriteTo3MF(const TContourVertices& aVertices, const TContourTriangles& aTriangles,
                const std::filesystem::path& oPath, IYActionProgress* poProgress)
{
    try
    {
        const auto [poWrapper, poModel] = oInitModelAndWrapper();
        if (poProgress && poProgress->bAbortAction())
            return false;
        AddMeshObject(poWrapper, poModel, aVertices, aTriangles);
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
const bool s_bInstalled = (KvVDB::Set3MFWriter(&WriteTo3MF), true);

} // namespace

} // namespace Kv::Kv3MF
