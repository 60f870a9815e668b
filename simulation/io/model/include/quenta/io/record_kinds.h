#pragma once

// Numbers that name the alternative a record holds, as hosts read them back. Material numbers
// 2 and 3 run the other way from the alternatives of Material.

#include <cstdint>

namespace quenta::io
{
enum class MaterialType : std::int32_t
{
    LINEAR_ELASTIC = 0,
    HEAT_CONDUCTION = 1,
    STEADY_CURRENT = 2,
    MAGNETO_STATIC = 3,
};

// The position of the value's alternative in BoundaryConditionDefinition.
enum class BoundaryConditionType : std::int32_t
{
    FIXED_DISPLACEMENT = 0,
    FIXED_TEMPERATURE = 1,
    FIXED_MAGNETIC_POTENTIAL = 2,
    ELECTRIC_POTENTIAL = 3,
    FORCE_PER_UNIT_VOLUME = 4,
    TOTAL_FORCE = 5,
    NORMAL_FLUX_PER_UNIT_AREA = 6,
    TOTAL_NORMAL_FLUX = 7,
    ELASTIC_SUPPORT = 8,
    TOTAL_NORMAL_CURRENT = 9,
    NORMAL_CURRENT_DENSITY = 10,
    PRESSURE_DENSITY = 11,
};

enum class SourceTermType : std::int32_t
{
    INVALID = -1,
    CURRENT_DENSITY = 0,
};
} // namespace quenta::io
