#pragma once

// A geometry instance: one placed piece of geometry. It holds a shared content object (a
// density field, an assembly of meshes, a beam lattice or an oriented point cloud, in the
// kinds derived from it) with the placement that puts it into the world, the matrices,
// boxes and footprints derived from that placement, and a second, displayed placement that
// the viewport animates towards the real one.
//
// Locks, always taken in this order and never the other way round:
//   m_oBoxMutex        the six boxes and their valid flag; the kinds' CalculateBBox runs
//                      under it
//   m_oLock            the placements, the custom matrix, the bias and the matrices
//                      (recursive read-write; a reader may upgrade to writing, and two
//                      upgrading readers are served one after the other)
//   m_oFootprintMutex  the two footprint polygons
// Setters therefore take the box mutex before the instance lock; the box getters hold the
// box mutex while the kind brings the matrices up to date. The content itself is guarded
// by copy-on-write (MakeContentWritable), not by these locks.

#include "Concurrency/ReadWriteMutex.h"
#include "Math/AxisAlignedBox.h"
#include "Math/IntegerBox.h"
#include "Math/Matrix44.h"
#include "Math/Vector3.h"
#include "Operand/Operand.h"
#include "Viewport/GeometryStreamer.h"

#include <QString>
#include <QUuid>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class QOpenGLShaderProgram;
class QXmlStreamReader;
class QXmlStreamWriter;

namespace Kv
{

class CCamera;
class CConvexPolygon;
class CProjectFileWriter;

class CGeometryInstance : public IOperand::IItem
{
public:
    // Geometry kinds. Operand types order density and point cloud the other way round:
    // convert only through the two functions below.
    enum EType : int32_t
    {
        TYPE_ASSEMBLY = 0,
        TYPE_LATTICE = 1,
        TYPE_DENSITY = 2,
        TYPE_POINTCLOUD = 3,
    };
    static IOperand::EOperandType eOperandTypeFromType(EType eType);
    static EType eTypeFromOperandType(IOperand::EOperandType eOperandType);

    // A placement: object-to-world = T(position) Rz Ry Rx S with S = scale times shrinkage
    // compensation; the post rotation about world Z and then the post offset follow it, for
    // the post boxes and the display only.
    struct STransform
    {
        TY3Vector<float> vecPosition{0, 0, 0};
        // Degrees about X, Y and Z.
        TY3Vector<float> vecRotation{0, 0, 0};
        TY3Vector<float> vecScale{1, 1, 1};
        TY3Vector<float> vecShrinkageComp{1, 1, 1};
        TY3Vector<float> vecPostOffset{0, 0, 0};
        float fPostZRotation = 0;
    };

    ~CGeometryInstance() override;
    CGeometryInstance& operator=(const CGeometryInstance&) = delete;

    // Item slots shared by the kinds.
    std::shared_ptr<IOperand::IItem> pxDuplicate() const override;

    // Replaces shared or read-only content by a private copy and forgets the content hash.
    virtual void MakeContentWritable() = 0;
    virtual void SetScale(const TY3Vector<float>& vecScale, float fDuration);
    virtual EType eType() const = 0;
    virtual QString strFileName() const;
    virtual std::shared_ptr<CGeometryInstance> poDuplicate() const = 0;
    virtual bool bSharesContent(const CGeometryInstance* poOther) const = 0;
    virtual bool bSaveToProjectFile(CProjectFileWriter* poWriter) = 0;
    // Viewport slots, called on the GL thread.
    virtual void CreateGLObjects();
    virtual void DestroyGLObjects();
    virtual void RefreshGLObjects();
    virtual void Draw(const CCamera& oCamera, QOpenGLShaderProgram* poProgram, CGeometryStreamer* poStreamer,
                      const TYIntegerBox<int>& oBox, bool bCameraOnly);
    virtual void DrawErrors(const CCamera& oCamera, QOpenGLShaderProgram* poProgram);
    // Projected size on the image plane; negative when nothing lies in front of the camera.
    virtual float fScreenCoverage(const CCamera& oCamera) = 0;
    // Hash of what voxelization depends on; empty for kinds that are not voxelized.
    virtual QString strVoxelizationHash() const;
    // The content's own box, without the placement.
    virtual TYAxisAlignedBox<float> oDataBBox() = 0;
    virtual TYAxisAlignedBox<float> oTransformedBBox(const TY44Matrix<float>& mat) = 0;
    // The rotation that aligns the content as its data suggests; zero by default.
    virtual TY3Vector<float> vecDataRotation(const TY3Vector<float>& vecCurrent) const;

    // Placement setters. A duration of at most 1e-6 applies the change at once; a longer one
    // starts (or restarts) a display transition from the placement shown now.
    void SetPosition(const TY3Vector<float>& vecPosition, float fDuration);
    void SetRotation(const TY3Vector<float>& vecRotation, float fDuration);
    void SetShrinkageComp(const TY3Vector<float>& vecShrinkageComp, float fDuration);
    void SetPostOffset(const TY3Vector<float>& vecPostOffset, float fDuration);
    void SetPostZRotation(float fDegrees, float fDuration);
    void SetTransform(const STransform& oTransform, float fDuration);
    void SetRotationFromData(float fDuration);
    void SetBias(float fBias);
    // A matrix that is not the identity replaces the composed matrices.
    void SetCustomMatrix(const TY44Matrix<float>& mat);
    // The common step after a change of placement or content, for callers that change the
    // content itself. Call it without holding the instance's locks.
    void TransformChanged(float fDuration, bool bBoxes, bool bShape);

    // Display-only setters, used by the viewport while the user drags. With bKeepAbovePlate
    // the displayed biased box (post-biased box) is kept from reaching below z = 0.
    void SetDisplayPosition(const TY3Vector<float>& vecPosition, bool bKeepAbovePlate);
    void SetDisplayPostOffset(const TY3Vector<float>& vecPostOffset, bool bKeepAbovePlate);
    // The displayed rotation and scale, while the gizmo turns or a scale slider moves.
    void SetDisplayRotation(const TY3Vector<float>& vecRotation);
    void SetDisplayScale(const TY3Vector<float>& vecScale);

    TY44Matrix<float> matObjectToWorld() const;
    TY44Matrix<float> matWorldToObject() const;
    // Display placement, post transform included.
    TY44Matrix<float> matDisplayObjectToWorld() const;
    TY44Matrix<float> matCustomMatrix() const;

    TYAxisAlignedBox<float> oUnbiasedBBox();
    TYAxisAlignedBox<float> oBiasedBBox();
    TYAxisAlignedBox<float> oFinalBBox();
    TYAxisAlignedBox<float> oPostUnbiasedBBox();
    TYAxisAlignedBox<float> oPostBiasedBBox();
    TYAxisAlignedBox<float> oPostFinalBBox();

    // The convex hull of the instance's world XY projection, computed when missing; empty for
    // kinds without a footprint. The biased one is offset outwards by the bias.
    std::shared_ptr<CConvexPolygon> poFootprint();
    std::shared_ptr<CConvexPolygon> poBiasedFootprint();

    STransform oTransform() const;
    STransform oDisplayTransform() const;
    TY3Vector<float> vecPosition() const;
    TY3Vector<float> vecRotation() const;
    TY3Vector<float> vecScale() const;
    TY3Vector<float> vecShrinkageComp() const;
    TY3Vector<float> vecPostOffset() const;
    float fPostZRotation() const;
    float fBias() const;
    QUuid oGuid() const;

    bool bSelectable() const { return m_bSelectable; }
    void SetSelectable(bool b) { m_bSelectable = b; }
    bool bSelected() const { return m_bSelected; }
    void SetSelected(bool b) { m_bSelected = b; }
    QString strColor() const { return m_strColor; }
    void SetColor(const QString& strColor) { m_strColor = strColor; }

    // Advances the display transition by dt; true while a transition was running.
    bool bAdvanceTransition(float fDt);

    // The placement attributes of project files, written into the element the caller opened
    // and read from the current element.
    void WriteXml(QXmlStreamWriter& oWriter) const;
    bool bReadXml(QXmlStreamReader& oReader);

protected:
    CGeometryInstance();
    CGeometryInstance(const CGeometryInstance& oSource);

    // Fills m_oUnbiasedBBox, the world box of the content; runs under m_oBoxMutex.
    virtual void CalculateBBox() = 0;
    // Builds the footprint polygon and hands it to StoreFootprint; nothing for kinds without.
    virtual void CalculateFootprint() = 0;
    // Called by every change of shape, with the box mutex and the instance lock held.
    virtual void DoInvalidate();

    // The hash bodies of the assembly, lattice and point-cloud kinds.
    QString strPlacementHash() const;
    QString strPlacementVoxelizationHash() const;

    // Brings the object-to-world matrices up to date.
    void UpdateMatrices() const;
    void UpdateDisplayMatrix() const;

    // Counts changes of shape, so that a footprint computed meanwhile is dropped.
    uint64_t nShapeGeneration() const { return m_nShapeGeneration.load(); }
    // Stores a footprint built for the given shape generation (and its biased twin).
    void StoreFootprint(std::shared_ptr<CConvexPolygon> poFootprint, uint64_t nGeneration);

    // The content hash as the kind computes it, cached until MakeContentWritable.
    template <typename TCompute> QString strCachedContentHash(TCompute&& fnCompute) const
    {
        std::lock_guard oGuard(m_oHashMutex);
        if (m_strContentHashCache.isEmpty())
            m_strContentHashCache = fnCompute();
        return m_strContentHashCache;
    }
    void ForgetContentHash();

    bool m_bSelectable = false;
    bool m_bSelected = false;
    QString m_strColor;
    STransform m_oTransform;
    STransform m_oTransitionStart;
    STransform m_oDisplayTransform;
    float m_fTransitionProgress = 1;
    float m_fTransitionRate = 3.4028235e38f;
    TY44Matrix<float> m_matCustomMatrix;
    float m_fBias = 0;
    mutable TY44Matrix<float> m_matObjectToWorld;
    mutable TY44Matrix<float> m_matWorldToObject;
    mutable std::atomic<bool> m_bMatricesValid{false};
    mutable TY44Matrix<float> m_matDisplay;
    mutable TY44Matrix<float> m_matDisplayInverse;
    mutable std::atomic<bool> m_bDisplayMatrixValid{false};
    TYAxisAlignedBox<float> m_oUnbiasedBBox;
    TYAxisAlignedBox<float> m_oBiasedBBox;
    TYAxisAlignedBox<float> m_oFinalBBox;
    TYAxisAlignedBox<float> m_oPostUnbiasedBBox;
    TYAxisAlignedBox<float> m_oPostBiasedBBox;
    TYAxisAlignedBox<float> m_oPostFinalBBox;
    bool m_bBoxesValid = false;
    std::shared_ptr<CConvexPolygon> m_poFootprint;
    std::shared_ptr<CConvexPolygon> m_poBiasedFootprint;
    mutable QString m_strContentHashCache;
    QUuid m_oGuid;
    mutable YReadWriteMutex m_oLock;
    std::mutex m_oBoxMutex;
    std::mutex m_oFootprintMutex;
    mutable std::mutex m_oHashMutex;

    // The common step after a change; the box mutex and the write lock are held.
    void TransformChangedLocked(float fDuration, bool bBoxes, bool bShape);

    // What every change of placement holds: the box mutex, then the instance lock for
    // writing (the line is the lock site the slow-lock log names).
    class CChangeLock
    {
    public:
        CChangeLock(CGeometryInstance& o, int iLine)
            : m_oBoxes(o.m_oBoxMutex), m_oWrite(o.m_oLock, __FILE__, iLine)
        {
            m_oWrite.lock();
        }
        ~CChangeLock() { m_oWrite.unlock(); }
        CChangeLock(const CChangeLock&) = delete;
        CChangeLock& operator=(const CChangeLock&) = delete;

    private:
        std::lock_guard<std::mutex> m_oBoxes;
        YReadWriteMutex::CWriteLock m_oWrite;
    };

private:
    // Step 1 of it: snap the display or start a transition.
    void StartTransition(float fDuration);
    // The biased, final and post boxes from the unbiased one; the box mutex and a lock held.
    void UpdateDerivedBBoxes();
    // Brings the boxes up to date; the box mutex is held.
    void EnsureBoxesLocked();
    TYAxisAlignedBox<float> oBox(const TYAxisAlignedBox<float> CGeometryInstance::*pBox);
    void UpdateBiasedFootprint();

    std::atomic<uint64_t> m_nShapeGeneration{0};
};

// Interpolates from angle a to angle b (degrees) the short way round; t is clamped to
// [0, 1] and the result lies in [0, 360).
float fInterpolateAngle(float fFrom, float fTo, float fT);

std::array<double, 3> to_array(const TY3Vector<double>& vec);

} // namespace Kv
