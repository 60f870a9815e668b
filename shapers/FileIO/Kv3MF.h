#pragma once

// 3MF files through lib3mf's C interface. Only mesh writing is here so far: one mesh object
// and one build item with the identity transform, in lib3mf's default unit (millimetre).

#include "Contouring/ContourGrid.h"

#include <filesystem>
#include <memory>
#include <tuple>

class IYActionProgress;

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

// Adds the mesh as a mesh object with a build item (identity transform); returns the
// object's resource id. Raises on failure.
int AddMeshObject(const std::shared_ptr<CWrapper>& poWrapper, const std::shared_ptr<CModel>& poModel,
                  const TContourVertices& aVertices, const TContourTriangles& aTriangles);

// Writes the mesh as a 3MF file beside the target and renames it over the target once
// written. False with the reason in the error report; false without one when the progress
// (may be null) asks to stop before anything is written.
bool WriteTo3MF(const TContourVertices& aVertices, const TContourTriangles& aTriangles,
                const std::filesystem::path& oPath, IYActionProgress* poProgress);

} // namespace Kv::Kv3MF
