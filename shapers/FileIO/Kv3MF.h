#pragma once

// 3MF files through lib3mf's C interface. Writing: one mesh object and one build item with
// the identity transform, in lib3mf's default unit (millimetre). Reading (Kv3MFRead.cpp):
// every mesh the build items reach, placed by the item's and the components' transforms and
// converted to millimetres.

#include "Contouring/FieldMesh.h"
#include "Math/Matrix44.h"
#include "Mesh/MeshView.h"

#include <filesystem>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

class IYActionProgress;

namespace Kv
{
class CAssembly;
class CMeshIOData;
} // namespace Kv

namespace Kv::Kv3MF
{

// lib3mf's calls, checked: a failed call or a missing handle raises std::runtime_error
// carrying lib3mf's error text.
class CWrapper
{
public:
    // hResult of a call made on pInstance (null for calls without one).
    void Check(long hResult, void* pInstance) const;
    // Raises with lib3mf's error code 2 (invalid parameter) when the handle is missing.
    void CheckHandle(void* pHandle, const char* szCall) const;
    // Releases a handle (null is ignored).
    void Release(void* pHandle) const;
};

// A model, released with the last reference.
class CModel
{
public:
    CModel(std::shared_ptr<CWrapper> poWrapper, void* pHandle)
        : m_poWrapper(std::move(poWrapper)), m_pHandle(pHandle)
    {
    }
    ~CModel() { m_poWrapper->Release(m_pHandle); }
    CModel(const CModel&) = delete;
    CModel& operator=(const CModel&) = delete;
    void* pHandle() const { return m_pHandle; }

private:
    std::shared_ptr<CWrapper> m_poWrapper;
    void* m_pHandle;
};

// A new, empty model. Raises std::runtime_error when lib3mf cannot make one.
std::tuple<std::shared_ptr<CWrapper>, std::shared_ptr<CModel>> oInitModelAndWrapper();

// Adds the mesh (every vertex through the view's placement, the live triangles) as a mesh
// object with a build item (identity transform); returns the object's resource id. Raises on
// failure.
int AddMeshObject(const std::shared_ptr<CWrapper>& poWrapper, const std::shared_ptr<CModel>& poModel,
                  const CMeshView& oMesh);

// Writes the mesh as a 3MF file beside the target and renames it over the target once
// written. False with the reason in the error report; false without one when the progress
// (may be null) asks to stop before anything is written. This is the 3MF writer of
// Mesh/MeshFormats.h, installed when the library loads.
bool WriteTo3MF(const CMeshView& oMesh, const std::filesystem::path& oPath, IYActionProgress* poProgress);
inline bool WriteTo3MF(const TContourVertices& aVertices, const TContourTriangles& aTriangles,
                       const std::filesystem::path& oPath, IYActionProgress* poProgress)
{
    return WriteTo3MF(CMeshView(aVertices, aTriangles), oPath, poProgress);
}

// A lib3mf object handle (a mesh, a reader, ...), released with its last reference.
using THeldHandle = std::shared_ptr<void>;
THeldHandle oHoldHandle(void* pHandle);

// The factor from a model unit to millimetres: 0 micrometre, 1 millimetre, 2 centimetre,
// 3 inch, 4 foot, anything else metre.
float fModelUnitMultiplier(int eUnit);
// A transform as lib3mf stores it (three rows of four, the last column the translation)
// as the engine's matrix, mapping points the same way.
TY44Matrix<float> oConvert3MFTransformMatrix(const float afFields[3][4]);

// The file's meshes as one assembly in millimetres. Empty, with "Encountered error while
// trying to read 3MF file..." in the error report, when the file cannot be read. Raises
// std::runtime_error with lib3mf's text when lib3mf fails after the read, and when a
// triangle names a vertex the mesh does not have.
std::shared_ptr<CAssembly> poRead(const std::filesystem::path& oPath);
// Publishes each of the reader's warnings in turn as the global "Warning".
void SetWarningFrom3MFReader(const CWrapper& oWrapper, const THeldHandle& poReader);
// The meshes an object reaches (itself, or the leaves of its components), each with its
// placement: the components' own transforms first, then matPlacement.
std::vector<std::pair<THeldHandle, TY44Matrix<float>>> oProcessObject(const CWrapper& oWrapper,
                                                                      const CModel& oModel,
                                                                      const THeldHandle& poObject,
                                                                      const TY44Matrix<float>& matPlacement);
// The mesh's triangles over its vertices placed by mat, split into solids.
std::shared_ptr<CMeshIOData> po3MFToKvMesh(const CWrapper& oWrapper, const THeldHandle& poMesh,
                                           TY44Matrix<float> mat);

} // namespace Kv::Kv3MF
