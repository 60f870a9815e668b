// The bridge's exports: the decimated mesh, binary STL through the engine's one STL
// encoder, OBJ text written with C-locale numbers, and 3MF through the installed writer.
// Every file goes through a write beside the target and a rename.

#include "Contouring/VDBBridge.h"

#include "Mesh/MeshFileWriters.h"
#include "Mesh/MeshIOData.h"
#include "Mesh/MeshSteps.h"
#include "Runtime/ActionProgress.h"
#include "Runtime/Error.h"
#include "Runtime/Translation.h"
#include "Runtime/VariableProgressPublisher.h"

#include <array>
#include <atomic>
#include <filesystem>

namespace Kv::KvVDB
{

namespace
{

// szText is the untranslated text: it is translated here, and the path is put in front.
void ReportError(const QString& strPath, const char* szText)
{
    YSetError(strPath + QStringLiteral(": ") + YTr(szText));
}

// Atomic, so that installing a writer and exporting may happen on different threads. Null until a
// writer is installed.
std::atomic<F3MFWriter> s_pfn3MFWriter{nullptr};

} // namespace

// Wraps the mesh's own arrays without copying them, so oMesh must outlive the view and its lists
// must not grow meanwhile. Quads are not part of the view; split them first if they matter.
CMeshView oMeshView(const SVDBMesh& oMesh)
{
    // The view walks the lists as plain floats and indices, which needs both element types to be
    // three values without padding.
    static_assert(sizeof(TY3Vector<float>) == 3 * sizeof(float) &&
                  sizeof(std::array<uint32_t, 3>) == 3 * sizeof(uint32_t));
    // front() must not be called on an empty vector, hence the null pointer together with a count
    // of 0.
    return CMeshView(oMesh.aPoints.empty() ? nullptr : &oMesh.aPoints.front().x, sizeof(TY3Vector<float>),
                     uint32_t(oMesh.aPoints.size()),
                     oMesh.aTriangles.empty() ? nullptr : oMesh.aTriangles.front().data(),
                     sizeof(std::array<uint32_t, 3>), uint32_t(oMesh.aTriangles.size()));
}

void Set3MFWriter(F3MFWriter pfnWriter)
{
    s_pfn3MFWriter = pfnWriter;
}

F3MFWriter pfn3MFWriter()
{
    return s_pfn3MFWriter;
}

bool bWriteMeshToSTL(const QString& strPath, SVDBMesh& oMesh)
{
    // Done before the test for emptiness, as a mesh made of quads alone has no triangles until
    // they are split. The split changes the caller's mesh, which is why oMesh is not const.
    oMesh.SplitQuads();
    if (oMesh.aTriangles.empty())
    {
        ReportError(strPath, "Nothing to write into the STL file");
        return false;
    }
    return bWriteMeshViewToBinarySTL(oMeshView(oMesh), strPath, nullptr);
}

// Does not test for an empty mesh itself; on the decimated path bVDBToQEMDecimatedMesh has already
// refused one.
bool bWriteListsToSTL(const TContourVertices& aVertices, const TContourTriangles& aTriangles,
                      const QString& strPath)
{
    return bWriteMeshViewToBinarySTL(CMeshView(aVertices, aTriangles), strPath, nullptr);
}

// Unlike STL, OBJ can hold faces of four corners, so quads are written as they are and the mesh
// stays unchanged.
bool bWriteMeshToOBJ(const QString& strPath, const SVDBMesh& oMesh)
{
    if (oMesh.aTriangles.empty() && oMesh.aQuads.empty())
    {
        ReportError(strPath, "Nothing to write into the OBJ file");
        return false;
    }
    COBJTextWriter oText(strPath);
    if (!oText.bOpen())
        return false;
    for (const TY3Vector<float>& p : oMesh.aPoints)
        oText.Vertex(p, EOBJNumbers::Fixed6);
    for (const std::array<uint32_t, 3>& t : oMesh.aTriangles)
        oText.Face(t.data(), 3);
    for (const std::array<uint32_t, 4>& q : oMesh.aQuads)
        oText.Face(q.data(), 4);
    // The file takes its place at the target only with the commit, so its result is the result of
    // the whole export.
    return oText.bCommit();
}

// The decimated export's OBJ: nine significant digits.
bool bWriteListsToOBJ(const TContourVertices& aVertices, const TContourTriangles& aTriangles,
                      const QString& strPath)
{
    // Nine significant digits are enough to read a 32-bit float back exactly.
    return bWriteMeshViewToOBJ(CMeshView(aVertices, aTriangles), strPath, EOBJNumbers::Significant9);
}

bool bWriteVDBToAdaptiveSTL(const TVDBGridPtr& poGrid, const QString& strPath, double dAdaptivity)
{
    // A named local, because bWriteMeshToSTL splits the quads in place and needs a mesh it can
    // modify.
    SVDBMesh o = oMeshGrid(poGrid, dAdaptivity);
    return bWriteMeshToSTL(strPath, o);
}

bool bWriteVDBToUniformSTL(const TVDBGridPtr& poGrid, const QString& strPath)
{
    // With adaptivity 0 no faces are merged in flat regions, which makes the mesh uniform.
    return bWriteVDBToAdaptiveSTL(poGrid, strPath, 0.0);
}

bool bWriteVDBToAdaptiveOBJ(const TVDBGridPtr& poGrid, const QString& strPath, double dAdaptivity)
{
    return bWriteMeshToOBJ(strPath, oMeshGrid(poGrid, dAdaptivity));
}

bool bWriteVDBToUniformOBJ(const TVDBGridPtr& poGrid, const QString& strPath)
{
    return bWriteVDBToAdaptiveOBJ(poGrid, strPath, 0.0);
}

// Works on a triangle mesh extracted at adaptivity 0: edges collapse until the error bound or the
// share to keep stops them, then the remaining triangles go to the output lists, whose former
// contents are dropped.
bool bVDBToQEMDecimatedMesh(const TVDBGridPtr& poGrid, const CVoxelSize& oVoxelSize,
                            float fMaxError, float fKeepRatio, IYActionProgress* poProgress,
                            TContourVertices& aVertices, TContourTriangles& aTriangles)
{
    // A caller that wants only the keep ratio passes zero or less, and the bound is then lifted
    // out of reach.
    if (fMaxError <= 0.0f)
        fMaxError = 1000000.0f;
    SVDBMesh oUniform = oMeshGrid(poGrid, 0.0);
    // The loops below read aTriangles alone, so quads left unsplit would become holes in the mesh.
    oUniform.SplitQuads();
    if (oUniform.aTriangles.empty())
    {
        YSetError(YTr("Nothing to export: the uniform mesh is empty"));
        return false;
    }
    CMeshIOData oMesh(uint32_t(oUniform.aPoints.size()), uint32_t(oUniform.aTriangles.size()));
    for (size_t i = 0; i < oUniform.aPoints.size(); ++i)
    {
        // The index doubles as the vertex's position in the list, which the triangle corners rely
        // on.
        oMesh.aVertices.emplace_back(oUniform.aPoints[i], uint32_t(i));
    }
    for (size_t t = 0; t < oUniform.aTriangles.size(); ++t)
    {
        const std::array<uint32_t, 3>& a = oUniform.aTriangles[t];
        oMesh.aTriangles.emplace_back(a[0], a[1], a[2], uint32_t(t));
    }
    oMesh.bIndexed = true;
    // Drops the uniform mesh once it is copied, so that it does not add to the memory used while
    // simplifying.
    oUniform = SVDBMesh();

    CVariableProgressPublisher oPublisher(QStringLiteral("Export.fDecimationProgress"), poProgress);
    // When this fails without an abort, the export goes on with a warning instead of an error.
    if (!oMesh.bSimplify(&oPublisher, oVoxelSize, fMaxError, false, fKeepRatio))
    {
        if (poProgress && poProgress->bAbortAction())
            return false;
        MeshSteps::ReportLevel("Warning",
                               YTr("Decimation is not possible for this mesh (open or non-manifold "
                                   "edges) - exporting it at full resolution."));
    }
    // Removed triangles are only tagged in oMesh; this call leaves them out and closes the gaps in
    // the vertex numbering.
    MeshDataToLists(oMesh, aVertices, aTriangles);
    if (aTriangles.empty())
    {
        YSetError(YTr("Nothing to export: the decimated mesh is empty"));
        return false;
    }
    // Brings the progress to its end also when the simplifier gave up early.
    oPublisher.ActionProgress(1.0f);
    return true;
}

namespace
{

// The decimated mesh handed to a file writer, with the progress text of the writing.
template <typename F>
bool bWriteDecimated(const TVDBGridPtr& poGrid, const CVoxelSize& oVoxelSize, float fMaxError,
                     float fKeepRatio, IYActionProgress* poProgress, const char* szWriting, F fnWrite)
{
    TContourVertices aVertices;
    TContourTriangles aTriangles;
    // On failure or abort fnWrite is not called, so no file is touched.
    if (!bVDBToQEMDecimatedMesh(poGrid, oVoxelSize, fMaxError, fKeepRatio, poProgress, aVertices, aTriangles))
        return false;
    if (poProgress)
        poProgress->SetProgressText(YTr(szWriting));
    return fnWrite(aVertices, aTriangles);
}

} // namespace

bool bWriteVDBToQEMDecimatedSTL(const TVDBGridPtr& poGrid, const QString& strPath,
                                const CVoxelSize& oVoxelSize, float fMaxError, float fKeepRatio,
                                IYActionProgress* poProgress)
{
    // The lambda may capture strPath by reference because bWriteDecimated calls it before
    // returning.
    return bWriteDecimated(poGrid, oVoxelSize, fMaxError, fKeepRatio, poProgress, "Writing STL data",
                           [&](const TContourVertices& aVertices, const TContourTriangles& aTriangles)
                           { return bWriteListsToSTL(aVertices, aTriangles, strPath); });
}

bool bWriteVDBToQEMDecimatedOBJ(const TVDBGridPtr& poGrid, const QString& strPath,
                                const CVoxelSize& oVoxelSize, float fMaxError, float fKeepRatio,
                                IYActionProgress* poProgress)
{
    return bWriteDecimated(poGrid, oVoxelSize, fMaxError, fKeepRatio, poProgress, "Writing OBJ data",
                           [&](const TContourVertices& aVertices, const TContourTriangles& aTriangles)
                           { return bWriteListsToOBJ(aVertices, aTriangles, strPath); });
}

bool bWriteVDBToQEMDecimated3MF(const TVDBGridPtr& poGrid, const QString& strPath,
                                const CVoxelSize& oVoxelSize, float fMaxError, float fKeepRatio,
                                IYActionProgress* poProgress)
{
    return bWriteDecimated(poGrid, oVoxelSize, fMaxError, fKeepRatio, poProgress, "Writing 3MF data",
                           [&](const TContourVertices& aVertices, const TContourTriangles& aTriangles)
                           {
                               // Read once into a local, so the test and the call below use the
                               // same writer even if another is installed in between.
                               const F3MFWriter pfnWriter = pfn3MFWriter();
                               if (!pfnWriter)
                               {
                                   ReportError(strPath, "No 3MF writer is installed");
                                   return false;
                               }
                               // The writer gets the progress object itself, since the
                               // decimation's publisher is gone by now.
                               return pfnWriter(aVertices, aTriangles,
                                                std::filesystem::path(strPath.toStdString()), poProgress);
                           });
}

} // namespace Kv::KvVDB
