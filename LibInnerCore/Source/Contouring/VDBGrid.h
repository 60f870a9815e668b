#pragma once

// The OpenVDB type behind the bridge's grid handle (Contouring/VDBBridge.h). Only the bridge's
// own sources, and tests that look into a grid, include this header: OpenVDB's headers cost
// about 13 s per translation unit.

#include "Contouring/VDBBridge.h"

// Qt's keyword macros would rewrite OpenVDB's and oneTBB's functions of those names.
#pragma push_macro("foreach")
#pragma push_macro("emit")
#undef foreach
#undef emit
#include <openvdb/openvdb.h>
#include <openvdb/tools/VolumeToMesh.h>
#pragma pop_macro("emit")
#pragma pop_macro("foreach")

#include <utility>

namespace Kv::KvVDB
{

class CVDBGrid
{
public:
    explicit CVDBGrid(openvdb::FloatGrid::Ptr poGrid) : m_poGrid(std::move(poGrid)) {}

    openvdb::FloatGrid& oGrid() const { return *m_poGrid; }
    const openvdb::FloatGrid::Ptr& poGrid() const { return m_poGrid; }

private:
    openvdb::FloatGrid::Ptr m_poGrid;
};

} // namespace Kv::KvVDB
