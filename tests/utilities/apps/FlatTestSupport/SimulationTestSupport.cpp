// What the simulation families' checks need of C++: empty handles of their kinds (a handle that
// holds no object), which no export makes. Test code only; never shipped.

#include "Utilities/Handle.h"

#define FLAT_TEST extern "C" __attribute__((visibility("default")))

namespace Kv
{
class CSimulationModel;
class CSimulationMultiphysicsModel;
class CSimulationSourceTerm;
class CSimulationCoupling;
class CSimulationSolution;
} // namespace Kv

using namespace Kv::FlatInterface;

// 0: model, 1: multiphysics model, 2: source term, 3: coupling, 4: solution; null otherwise.
FLAT_TEST void* FlatTest_pEmptySimulationHandle(int iKind)
{
    try
    {
        switch (iKind)
        {
        case 0:
            return new THandleBox<Kv::CSimulationModel>(nullptr);
        case 1:
            return new THandleBox<Kv::CSimulationMultiphysicsModel>(nullptr);
        case 2:
            return new THandleBox<Kv::CSimulationSourceTerm>(nullptr);
        case 3:
            return new THandleBox<Kv::CSimulationCoupling>(nullptr);
        case 4:
            return new THandleBox<Kv::CSimulationSolution>(nullptr);
        default:
            return nullptr;
        }
    }
    catch (...)
    {
        return nullptr;
    }
}
