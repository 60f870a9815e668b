/*
 * Puts a shared voxel field into the world as a geometry instance. From a source instance it takes
 * over just the post offset and the post Z rotation, and these two, with the content, are what
 * strHash covers. Instances share the field through m_poField until MakeContentWritable clones it
 * or bTranslateData replaces it with a shifted one.
 */
#include "GeometryInstance/DensityInstance.h"

#include "DensityField/DensityField.h"
#include "Hashing/SHA1.h"
#include "SparseField/8BitColorField.h"

#include <cmath>

namespace Kv
{

CDensityInstance::CDensityInstance(std::shared_ptr<CDensityField> poField, const CGeometryInstance* poSource)
    : m_poField(std::move(poField))
{
    if (poSource)
    {
        const STransform oSource = poSource->oTransform();
        // Target, transition start and display get the same values, so the instance appears in its
        // place at once instead of moving there.
        for (STransform* po : {&m_oTransform, &m_oTransitionStart, &m_oDisplayTransform})
        {
            po->vecPostOffset = oSource.vecPostOffset;
            po->fPostZRotation = oSource.fPostZRotation;
        }
    }
}

CDensityInstance::CDensityInstance(const CDensityInstance& oSource)
    : CGeometryInstance(oSource), m_poField(oSource.m_poField)
{
}

CDensityInstance::~CDensityInstance() = default;

uint64_t CDensityInstance::lnApproxRAMUsage() const
{
    return m_poField->nMemoryBytes() / uint64_t(m_poField.use_count()) + sizeof(CDensityInstance);
}

QString CDensityInstance::strContentHash() const
{
    return strCachedContentHash([this] { return m_poField->strContentHash(); });
}

// Only what moves the field in the world counts: its content and the post transform.
QString CDensityInstance::strHash() const
{
    const QString strContent = strContentHash();
    const STransform o = oTransform();
    YSHA1 oHash;
    QByteArray ba = strContent.toUtf8();
    ba += QString::asprintf("%g,%g,%g", double(o.vecPostOffset.x), double(o.vecPostOffset.y),
                            double(o.vecPostOffset.z))
              .toUtf8();
    ba += QString::number(double(o.fPostZRotation), 'g', 6).toUtf8();
    oHash.AddData(ba.constData(), int(ba.size()));
    return QString::fromLatin1(oHash.oResult().toHex());
}

void CDensityInstance::LinkContent(std::shared_ptr<IOperand::IItem> poOther)
{
    if (auto* poDensity = dynamic_cast<CDensityInstance*>(poOther.get()))
        m_poField = poDensity->m_poField;
}

// Clones the field when it has other owners, which keep the old one; a sole owner is edited in
// place.
void CDensityInstance::MakeContentWritable()
{
    if (m_poField.use_count() > 1)
        m_poField = std::make_shared<CDensityField>(*m_poField);
    ForgetContentHash();
}

std::shared_ptr<CGeometryInstance> CDensityInstance::poDuplicate() const
{
    return std::make_shared<CDensityInstance>(*this);
}

bool CDensityInstance::bSharesContent(const CGeometryInstance* poOther) const
{
    if (!poOther || poOther->eType() != TYPE_DENSITY)
        return false;
    const auto* poDensity = dynamic_cast<const CDensityInstance*>(poOther);
    return poDensity && poDensity->m_poField == m_poField;
}

// Writes nothing and still reports success, so a density instance does not make saving a project
// fail.
bool CDensityInstance::bSaveToProjectFile(CProjectFileWriter*)
{
    return true;
}

float CDensityInstance::fScreenCoverage(const CCamera&)
{
    return 0;
}

// The field's integer box as floats, in voxels and not in world units.
TYAxisAlignedBox<float> CDensityInstance::oDataBBox()
{
    const TYIntegerBox<int> oBox = m_poField->oBoundingBox();
    return {TY3Vector<float>(oBox.vecMin.x, oBox.vecMin.y, oBox.vecMin.z),
            TY3Vector<float>(oBox.vecMax.x, oBox.vecMax.y, oBox.vecMax.z)};
}

TYAxisAlignedBox<float> CDensityInstance::oTransformedBBox(const TY44Matrix<float>& mat)
{
    return m_poField->oTransformedBoundingBox(mat);
}

void CDensityInstance::CalculateBBox()
{
    m_oUnbiasedBBox = m_poField->oUnitBoundingBox();
}

// Moves the data by whole voxels, so the real shift can differ from the requested one by up to
// half a voxel on each axis. With 10 voxels per unit, 0.26 becomes 2.6 and is rounded to 3 voxels,
// or 0.3.
bool CDensityInstance::bTranslateData(const TY3Vector<float>& vecOffset)
{
    const float fVoxelsPerUnit = m_poField->oVoxelSize().m_fVoxelsPerUnit;
    // std::lround rounds halves away from zero.
    const TY3IntVector<int> vecShift(int(std::lround(vecOffset.x * fVoxelsPerUnit)),
                                     int(std::lround(vecOffset.y * fVoxelsPerUnit)),
                                     int(std::lround(vecOffset.z * fVoxelsPerUnit)));
    const TYIntegerBox<int> oWindow = m_poField->oDataWindow();
    // The moved data goes into a new field whose window is shifted by the same amount. On failure
    // the method returns before m_poField is replaced, so the instance keeps its data, and other
    // owners of the old field are not affected by the move.
    auto poShifted = std::make_shared<CDensityField>(
        TYIntegerBox<int>(oWindow.vecMin + vecShift, oWindow.vecMax + vecShift), m_poField->oVoxelSize());
    if (!poShifted->bBooleanOperationOffset(m_poField, vecShift, 0, BOOLEAN_UNION))
        return false;
    // The moved data's boxes, and the instance's boxes derived from them, follow the move.
    poShifted->Simplify(nullptr, false);
    m_poField = std::move(poShifted);
    ForgetContentHash();
    TransformChanged(0, true, true);
    return true;
}

} // namespace Kv
