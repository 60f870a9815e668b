#pragma once

// Meshes and lattices built in code for the placement and mesh shaper tests, and a way to
// run a filter on stored operands of any kind.

#include "Framework/Recipe.h"
#include "GeometryInstance/Operand.h"
#include "LatticeInstance/Lattice.h"
#include "Mesh/Assembly.h"
#include "Mesh/Solid.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <memory>

namespace ModellingTest
{

// The assembly read from OBJ text written into a temporary file (open meshes kept).
std::shared_ptr<Kv::CAssembly> poAssemblyFromOBJ(const QByteArray& abOBJ);

// An axis-aligned box [0, a] x [0, b] x [0, c] centred on the origin as OBJ text; the
// faces carry the given material names (-x, +x, -y, +y, -z, +z), an empty name none.
QByteArray abBoxOBJ(float a, float b, float c, const QString (&astrMaterials)[6]);

// A lattice of the nodes (position, direction).
std::shared_ptr<Kv::CLattice> poLatticeOf(const std::vector<std::pair<TY3Vector<float>, TY3Vector<float>>>& aNodes);

// Runs the registered filter on a recipe of the given voxel size holding the operands by
// name; arguments are name/text pairs, result 0 goes to "result". The result item in
// *ppoResult.
bool bRunOnOperands(const char* pszShaper, const std::map<QString, std::shared_ptr<Kv::IOperand::IItem>>& aInputs,
                    const std::map<QString, QString>& aArguments,
                    std::shared_ptr<Kv::IOperand::IItem>* ppoResult, float fVoxelsPerUnit);

} // namespace ModellingTest
