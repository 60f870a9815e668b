#pragma once

// Small models built through the front end's own classes: a thermal slab whose exact solution is
// linear (the cells reproduce it), on a box STL written into a scratch folder.

#include "../run/pipeline_fixtures.h"
#include "Simulation/SimulationModel.h"

#include <filesystem>
#include <string>

namespace FrontendFixtures
{
// A slab of 2 x 1 x 1 held at 0 on its left face and at 1 on its right face: T = x / 2 (T = 1
// everywhere when the left face is held at 1 as well).
inline Kv::CSimulationModel oThermalSlab(const std::filesystem::path& oStl, double dLeft = 0.0)
{
    pipeline_test::write_box(oStl, {0, 0, 0}, {2, 1, 1});
    Kv::CSimulationModel oModel;
    oModel.setAnalysisType(quenta::io::AnalysisType::THERMAL);
    Kv::CSimulationDiscretization oDisc;
    oDisc.SetNumberOfElements({2, 1, 1});
    oDisc.SetNumberOfVoxelsPerElement({2, 2, 2});
    oModel.SetDiscretization(oDisc);
    Kv::CSimulationDomain oDomain;
    oDomain.SetGeometryPath(oStl.string());
    Kv::CSimulationMaterial oMaterial;
    oMaterial.SetHeatConduction(1.0);
    oDomain.SetDomainMaterial(oMaterial);
    oModel.iAddSimulationDomain(oDomain);
    Kv::CSimulationBoundaryCondition oLeft;
    oLeft.SetFixedTemperature(dLeft);
    oLeft.SetOnFace(quenta::io::BoundaryConditionFace::LEFT);
    oModel.iAddBoundaryCondition(oLeft);
    Kv::CSimulationBoundaryCondition oRight;
    oRight.SetFixedTemperature(1.0);
    oRight.SetOnFace(quenta::io::BoundaryConditionFace::RIGHT);
    oModel.iAddBoundaryCondition(oRight);
    oModel.AddPostProcessingField(quenta::io::Field::TEMPERATURE);
    return oModel;
}
} // namespace FrontendFixtures
