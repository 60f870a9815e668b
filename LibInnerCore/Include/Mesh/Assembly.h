#pragma once

// The triangle-mesh geometry of the engine: an ordered list of solids with the policies it
// was built under, lazily filled caches (box, orientation per alignment heuristic) and the
// GL objects that every instance showing it shares. Always held through std::shared_ptr;
// after building it is treated as immutable, and operations that change geometry return a
// new assembly. No lock: readers may share it once the caches are filled, or when the
// first call that fills them does not race with others.

#include "Math/AxisAlignedBox.h"
#include "Math/Matrix44.h"
#include "Math/Vector3.h"
#include "Mesh/AlignmentHeuristic.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

class IYActionProgress;
class QOpenGLBuffer;
class QOpenGLShaderProgram;
class QOpenGLVertexArrayObject;

namespace Kv
{

class CMeshIOData;
class CProjectFileReader;
class CProjectFileWriter;
class CSolid;

class CAssembly
{
public:
    enum EOpenMeshPolicy : int32_t
    {
        eOpenMeshStrict = 0,
        eOpenMeshReject = 1,
        eOpenMeshClose = 2,
        eOpenMeshCloseFuzzy = 3,
        eOpenMeshFuzzy = 4,
        eOpenMeshKeep = 5
    };
    enum ENonManifoldMeshPolicy : int32_t
    {
        eNonManifoldReject = 0,
        eNonManifoldFuzzy = 1,
        eNonManifoldKeep = 2
    };
    enum ECavityPolicy : int32_t
    {
        eCavityFill = 0,
        eCavityNormals = 1,
        eCavityHeuristic = 2
    };

    // Orientation is computed in a layer above this one, which installs its routine here
    // while the engine library loads. Without one, no entry is ever computed.
    using FAutoOrientation = void (*)(CAssembly* poAssembly, unsigned nHeuristic);
    static void SetAutoOrientation(FAutoOrientation fnCompute);

    // Assemblies that were not built from mesh data keep open meshes as they are and take
    // the cavity heuristic, as the scripting interface builds.
    CAssembly() = default;
    // Deep copy of the solids and the caches; the intent is not carried, the copy is
    // writable and has no GL objects.
    CAssembly(const CAssembly& oSource);
    CAssembly& operator=(const CAssembly&) = delete;
    // The GL objects must have been freed by DestroyGLObjects with the context current.
    ~CAssembly();

    void AddSolid(std::shared_ptr<CSolid> poSolid);

    // Union of the solids' boxes; empty without solids with vertices.
    const TYAxisAlignedBox<float>& oBBox() const;
    // Forgets the cached box, for a caller that moved vertices of a solid in place.
    void ForgetBBox() { m_oBox = TYAxisAlignedBox<float>(); }
    TYAxisAlignedBox<float> oTransformedBBox(const TY44Matrix<float>& mat) const;
    void CalculateNormals();
    // The flag is for callers' symmetry with the solids; vertex normals are always the
    // unweighted mean of the adjacent triangle normals.
    void CalculateVertexNormals(bool bWeighted);
    // The first solid answers for the whole assembly.
    bool bHasTriangleUVs() const;
    bool bHasVertexColors() const;
    uint64_t lnApproxRAMUsage() const;
    // Volume-weighted centre of the solids' stored centroids; zero when the volumes cancel.
    TY3Vector<float> vecCenterOfMass() const;
    // The cached rotation (degrees about x, y, z) of the heuristic, computed on first use.
    const TY3Vector<float>& vecAlignmentRotation(int iHeuristic);

    std::shared_ptr<CAssembly> poTransformed(const TY44Matrix<float>& mat) const;
    // Catmull-Clark over the source polygons when true, else curved by the vertex normals.
    std::shared_ptr<CAssembly> poSubdivided(bool bCatmullClark) const;
    // The triangles whose colour name is listed; keeps open meshes when the result is open.
    std::shared_ptr<CAssembly> poSubsetByColors(const QStringList& astrColors) const;

    // The policy of a text, compared without regard to case; an unknown text is reported
    // (after the prefix) and gives close, fuzzy and fill respectively.
    static EOpenMeshPolicy eParseOpenMeshPolicy(const QString& strText, const QString& strPrefix);
    static ENonManifoldMeshPolicy eParseNonManifoldMeshPolicy(const QString& strText,
                                                              const QString& strPrefix);
    static ECavityPolicy eParseCavityPolicy(const QString& strText, const QString& strPrefix);
    // Reads an STL or OBJ file (by suffix) through the asset manager, welds, splits and
    // builds the assembly. Null on failure (reported) or cancellation (not reported).
    static std::shared_ptr<CAssembly> poLoadFromFile(const QString& strPath, IYActionProgress* poProgress,
                                                     EOpenMeshPolicy eOpenMesh,
                                                     ENonManifoldMeshPolicy eNonManifold,
                                                     ECavityPolicy eCavity, bool bSimplify);
    // One solid per solid number of mesh data split into solids, repaired and oriented
    // under the policies; open solids merged, more than 100 closed ones grouped. The name
    // starts every message and becomes the imported-from-file name. Only reads the buffer
    // (absent vertex counts are added as 0).
    static std::shared_ptr<CAssembly> poFromMeshData(const std::shared_ptr<CMeshIOData>& poMesh,
                                                     const QString& strName, IYActionProgress* poProgress,
                                                     EOpenMeshPolicy eOpenMesh,
                                                     ENonManifoldMeshPolicy eNonManifold,
                                                     ECavityPolicy eCavity);

    // Project files: every solid the writer's store does not hold yet is written as its
    // own element first, then the "Assembly" element naming them by uuid. False when a
    // solid cannot be written (the "Assembly" element is then not started).
    bool bSaveToProjectFile(CProjectFileWriter& oWriter, const QUuid& oUuid);
    // The reader on the "Assembly" start element, its solids read before into its store.
    // Null without a uuid or without any known solid; policies and resting states come
    // back as for a new assembly, the watertight flag from the solids.
    static std::shared_ptr<CAssembly> poLoadFromProjectFile(CProjectFileReader& oReader, QUuid& oUuid);

    // Merges the open solids (all solids when bAll) into one solid at the front; a single
    // one only moves to the front. Returns the number merged, 0 when fewer than two.
    unsigned nMergeOpenMeshes(bool bAll);
    // Groups the closed solids (an open one at the front stays as it is) into as few solids
    // as possible such that no two members' boxes, grown by the margin on every side,
    // overlap; solids with unfixed non-manifold edges only join each other. Returns the
    // number of groups.
    unsigned nMergeNonIntersectingClosedMeshes(const TY3Vector<float>& vecMargin);

    // Drawing, with the viewport's GL context current. The users are the instances showing
    // the assembly: the first one creates the shared GL objects, the last one to leave (or
    // a null user, which stands for all) frees them. Draw and DrawErrors create them when
    // missing; the caller has bound the program and set the transformation uniforms.
    void CreateGLObjects(const void* pUser);
    void DestroyGLObjects(const void* pUser);
    // The triangles of every solid, culling back faces of watertight solids; culling is
    // off afterwards.
    void Draw(const void* pUser);
    // What the import repair left: boundary edges green, paired non-manifold edges yellow,
    // other non-manifold edges red, vertices with several fans magenta ("vec4FillColor").
    void DrawErrors(const void* pUser, QOpenGLShaderProgram* poProgram);
    // The shared vertex buffer (null while there is none) and the number of users.
    const QOpenGLBuffer* poGLVertexBuffer() const { return m_poVertexBuffer; }
    size_t nGLUserCount() const { return m_apGLUsers.size(); }

    const std::vector<std::shared_ptr<CSolid>>& apoSolids() const { return m_apoSolids; }
    size_t nSolidCount() const { return m_apoSolids.size(); }

    bool bReadOnly() const { return m_bReadOnly; }
    void SetReadOnly(bool bReadOnly) { m_bReadOnly = bReadOnly; }
    const QString& strIntent() const { return m_strIntent; }
    void SetIntent(const QString& strIntent) { m_strIntent = strIntent; }
    const QString& strImportedFromFile() const { return m_strImportedFromFile; }
    void SetImportedFromFile(const QString& strName) { m_strImportedFromFile = strName; }
    bool bWatertight() const { return m_bWatertight; }
    EOpenMeshPolicy eOpenMeshPolicy() const { return m_eOpenMeshPolicy; }
    void SetOpenMeshPolicy(EOpenMeshPolicy e) { m_eOpenMeshPolicy = e; }
    ECavityPolicy eCavityPolicy() const { return m_eCavityPolicy; }
    void SetCavityPolicy(ECavityPolicy e) { m_eCavityPolicy = e; }

    // The alignment cache, one entry per heuristic index (filled by the orientation
    // routine and the project reader) and the resting state the orientation leaves: 0
    // unknown, 1 turned for stability, 2 resting flat.
    bool bAlignmentComputed(int iHeuristic) const { return m_abAlignmentComputed[size_t(iHeuristic)]; }
    void SetAlignmentRotation(int iHeuristic, const TY3Vector<float>& vecRotation)
    {
        m_avecAlignmentRotation[size_t(iHeuristic)] = vecRotation;
        m_abAlignmentComputed[size_t(iHeuristic)] = true;
    }
    int32_t iRestingState(int iHeuristic) const { return m_aiRestingState[size_t(iHeuristic)]; }
    // Held by whoever computes an entry, for the whole computation, and by the rotation
    // accessor: an entry is computed once and never read half-written.
    std::recursive_mutex& oAlignmentMutex() const { return m_oAlignmentMutex; }
    void SetRestingState(int iHeuristic, int32_t iState) { m_aiRestingState[size_t(iHeuristic)] = iState; }

private:
    // The build of poFromMeshData, step by step.
    class CMeshDataBuild;

    // Forgets what the solids' geometry decided: orientation and resting state.
    void ClearAlignment();
    // Creates the GL objects when missing; true when there is something to draw.
    bool bBindGLObjects(const void* pUser);
    // Copies what every derived assembly inherits (not the box, intent or GL state).
    void CopyDerivedState(const CAssembly& oSource);

    std::vector<std::shared_ptr<CSolid>> m_apoSolids;
    bool m_bReadOnly = false;
    QString m_strIntent;
    mutable TYAxisAlignedBox<float> m_oBox;
    std::array<TY3Vector<float>, nAlignmentHeuristics> m_avecAlignmentRotation{};
    std::array<bool, nAlignmentHeuristics> m_abAlignmentComputed{};
    std::array<int32_t, nAlignmentHeuristics> m_aiRestingState{};
    mutable std::recursive_mutex m_oAlignmentMutex;
    QString m_strImportedFromFile;
    bool m_bWatertight = true;
    EOpenMeshPolicy m_eOpenMeshPolicy = eOpenMeshKeep;
    ECavityPolicy m_eCavityPolicy = eCavityHeuristic;
    QOpenGLBuffer* m_poVertexBuffer = nullptr;
    QOpenGLVertexArrayObject* m_poVertexArray = nullptr;
    std::set<const void*> m_apGLUsers;
};

} // namespace Kv
