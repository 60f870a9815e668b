#pragma once

// One body of an analysis: its geometry (a geometry file or a density instance of the project),
// an optional segmentation geometry and its material. A domain is known by its geometry's id.

#include "Simulation/DensityFieldAdaptor.h"
#include "Simulation/SimulationMaterial.h"
#include "quenta/io/domain.h"

#include <QString>

#include <memory>
#include <string>

namespace Kv
{
class CSimulationDomain
{
public:
    // Empty geometry path, no segmentation, linear elastic with all numbers 0.
    CSimulationDomain();
    explicit CSimulationDomain(const quenta::io::Domain& oRecord) : m_oRecord(oRecord) {}
    CSimulationDomain(const CSimulationDomain&) = default;

    void SetGeometryPath(const std::string& strPath);
    // An empty id becomes a new generated id.
    void SetDensityField(const std::shared_ptr<CDensityInstance>& poInstance, std::string strId);
    void SetSegmentationGeometry(const std::shared_ptr<CDensityInstance>& poInstance);
    void SetSegmentationGeometry(const std::string& strPath);
    void SetDomainMaterial(const CSimulationMaterial& oMaterial);
    CSimulationMaterial oGetDomainMaterial() const;

    QString strGetDomainId() const;
    // Empty when the geometry is a density field.
    QString strGetGeometryPath() const;

    const quenta::io::Domain& oRecord() const { return m_oRecord; }

private:
    quenta::io::Domain m_oRecord;
    // The adaptor made last for this domain; keeps the instance alive as long as the domain.
    std::shared_ptr<DensityFieldAdaptor> m_poAdaptor;
};
} // namespace Kv
