#include "Utilities/DensityField.h"

#include "DensityField/DensityField.h"
#include "GeometryInstance/DensityInstance.h"
#include "Utilities/FlatStructures.h"
#include "Utilities/Handle.h"

using namespace Kv;
using namespace Kv::FlatInterface;

void* DensityField_DensityField(TYIntegerBox<int> oDataWindow, void* hVoxelSize)
{
    return pCallHandle("DensityField_DensityField",
                       [&]() -> std::shared_ptr<IOperand::IItem>
                       {
                           const std::shared_ptr<CVoxelSize> poSize =
                               poObjectOf<CVoxelSize>("DensityField_DensityField", hVoxelSize);
                           if (!poSize)
                               return nullptr;
                           auto poField = std::make_shared<CDensityField>(oDataWindow, *poSize);
                           poField->Clear(0);
                           return std::make_shared<CDensityInstance>(std::move(poField), nullptr);
                       });
}

void DensityField_SetRawValue(void* hField, TY3IntVector<int> vecVoxel, uint16_t ushValue)
{
    CallOn<CDensityInstance>("DensityField_SetRawValue", hField,
                             [&](CDensityInstance& o)
                             {
                                 // Other instances may share the field: this one gets its own.
                                 o.MakeContentWritable();
                                 o.poField()->bSetValue(vecVoxel, ushValue);
                             });
}

uint16_t DensityField_ushGetRawValue(void* hField, TY3IntVector<int> vecVoxel)
{
    return tCallOn<CDensityInstance>("DensityField_ushGetRawValue", hField, uint16_t(0),
                                     [&](CDensityInstance& o)
                                     { return uint16_t(o.poField()->tGetValue(vecVoxel)); });
}

void DensityField_Simplify(void* hField)
{
    CallOn<CDensityInstance>("DensityField_Simplify", hField,
                             [](CDensityInstance& o) { o.poField()->Simplify(nullptr, true); });
}
