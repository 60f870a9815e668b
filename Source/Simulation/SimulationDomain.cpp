/*
 * Builds the record of one body from a geometry, an optional segmentation and a material. Geometry
 * and segmentation each hold either a file path or a density field made through an adaptor.
 * Setting a segmentation also fills the geometry while that is still an empty path. Calls that may
 * throw run under bGuarded and end in a reported error.
 */
#include "Simulation/SimulationDomain.h"

#include "Runtime/Error.h"
#include "Simulation/SimulationGuard.h"

#include <QUuid>

namespace Kv
{
CSimulationDomain::CSimulationDomain()
{
    // The empty path marks a domain without geometry, which both segmentation setters test for.
    m_oRecord.geometry = std::string();
    m_oRecord.material = quenta::io::LinearElasticDefinition{};
}

void CSimulationDomain::SetGeometryPath(const std::string& strPath)
{
    m_oRecord.geometry = strPath;
}

void CSimulationDomain::SetDensityField(const std::shared_ptr<CDensityInstance>& poInstance, std::string strId)
{
    if (!poInstance)
    {
        YSetError("Cannot set density field on domain: field is null");
        return;
    }
    if (strId.empty())
        strId = Simulation::strNewId();
    // Kept local until the field has been created, so a failure leaves the domain's old adaptor
    // and geometry in place.
    auto poAdaptor = std::make_shared<DensityFieldAdaptor>(poInstance);
    quenta::io::Denfield oField;
    if (!Simulation::bGuarded([&] { oField = poAdaptor->create_quenta_denfield(strId); }))
    {
        YSetError("Cannot set density field on domain: field is null");
        return;
    }
    m_poAdaptor = std::move(poAdaptor);
    m_oRecord.geometry = std::move(oField);
}

void CSimulationDomain::SetSegmentationGeometry(const std::shared_ptr<CDensityInstance>& poInstance)
{
    const bool bDone = Simulation::bGuarded(
        [&]
        {
            // One UUID serves both fields: the segmentation takes it without braces, the geometry
            // with them, so the two ids differ as text.
            const QUuid oId = QUuid::createUuid();
            auto poAdaptor = std::make_shared<DensityFieldAdaptor>(poInstance);
            quenta::io::Denfield oField =
                poAdaptor->create_quenta_denfield(oId.toString(QUuid::WithoutBraces).toStdString());
            m_poAdaptor = std::move(poAdaptor);
            m_oRecord.segmentation = std::move(oField);
            // A domain without geometry takes the segmentation's field as its geometry too, under
            // the same UUID in braces.
            const auto* pstrPath = std::get_if<std::string>(&m_oRecord.geometry);
            // Only an empty path is filled; an existing path or density field stays. The nested
            // call reports its own failure, and the segmentation set above then remains.
            if (pstrPath && pstrPath->empty())
                SetDensityField(poInstance, oId.toString(QUuid::WithBraces).toStdString());
        });
    if (!bDone)
        YSetError("An internal error occurred when setting the segmentation with a density field");
}

void CSimulationDomain::SetSegmentationGeometry(const std::string& strPath)
{
    const bool bDone = Simulation::bGuarded(
        [&]
        {
            m_oRecord.segmentation = strPath;
            const auto* pstrPath = std::get_if<std::string>(&m_oRecord.geometry);
            // With "a.stl" given, an empty geometry becomes "a.stl" too, while a geometry "b.stl"
            // is kept.
            if (pstrPath && pstrPath->empty())
                m_oRecord.geometry = strPath;
        });
    if (!bDone)
        YSetError("An internal error occurred when setting the segmentation with a density field");
}

void CSimulationDomain::SetDomainMaterial(const CSimulationMaterial& oMaterial)
{
    m_oRecord.material = oMaterial.oRecord();
}

CSimulationMaterial CSimulationDomain::oGetDomainMaterial() const
{
    return CSimulationMaterial(m_oRecord.material);
}

QString CSimulationDomain::strGetDomainId() const
{
    // The id is the path itself for a file and the field's id for a density field, so it changes
    // whenever the geometry is replaced.
    if (const auto* pstrPath = std::get_if<std::string>(&m_oRecord.geometry))
        return QString::fromStdString(*pstrPath);
    if (const auto* poField = std::get_if<quenta::io::Denfield>(&m_oRecord.geometry))
        return QString::fromStdString(poField->id);
    YSetError("Internal error occured when getting domain id: geometry is neither a .nii.gz or .stl file, nor a "
              "density field.");
    return QString();
}

QString CSimulationDomain::strGetGeometryPath() const
{
    if (const auto* pstrPath = std::get_if<std::string>(&m_oRecord.geometry))
        return QString::fromStdString(*pstrPath);
    return QString();
}
} // namespace Kv
