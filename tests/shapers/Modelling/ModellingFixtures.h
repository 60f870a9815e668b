#pragma once

// Fields built in code for the modelling shaper tests, and a way to run a shaper by name on
// stored operands the way a recipe step does.

#include "DensityField/DensityField.h"
#include "Framework/Recipe.h"
#include "GeometryInstance/DensityInstance.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class YEnvironment;

namespace ModellingTest
{

// Density of a signed distance in voxels (positive inside): one chamfer step (18918) per
// voxel, half density on the surface, as a field with valid gradients has it.
unsigned short tDensityOfDistance(double dVoxels);

// Signed distances in voxels from voxel centres to a sphere and to a box centred at (c, c,
// c), positive inside (the box's the smallest distance to a face plane).
double dSphere(int x, int y, int z, double r, double c);
double dBox(int x, int y, int z, double hx, double hy, double hz, double c);

// Every value of the box, x fastest.
std::vector<unsigned short> atValues(const Kv::CDensityField& oField, const TYIntegerBox<int>& oBox);

// A field over [0, n)^3 (one brick unless n is larger) whose voxel (x, y, z) holds
// fnDensity(x, y, z); simplified, so its boxes are current.
std::shared_ptr<Kv::CDensityField> poFieldOf(int n, float fVoxelsPerUnit,
                                             const std::function<unsigned short(int, int, int)>& fnDensity);

// Voxels at or above half density.
uint64_t nInside(const Kv::CDensityField& oField);

// Runs the registered shaper on a recipe of the given voxel size whose stored operands are
// aInputs (names to density instances); arguments are name/text pairs, result 0 goes to
// "result". Answers the shaper's answer; the result instance (or none) in *ppoResult.
bool bRunShaper(const char* pszShaper,
                const std::map<QString, std::shared_ptr<Kv::CDensityInstance>>& aInputs,
                const std::map<QString, QString>& aArguments,
                std::shared_ptr<Kv::CDensityInstance>* ppoResult, float fRecipeVoxelsPerUnit = 1.0f,
                IYActionProgress* poProgress = nullptr, Kv::CRecipe* poRecipe = nullptr);

} // namespace ModellingTest
