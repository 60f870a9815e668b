#pragma once

// The connected solids of a density field and their removal, in three passes that hold
// only one row and one layer of labels at a time: the labelling counts the voxels of every
// 6-connected solid of inside voxels (at or above half density), the marking replays the
// same labelling to write the voxels of removed solids into an 8-bit mask, and the copy
// writes every unmarked voxel into a new field. The replay relies on both passes creating
// labels at exactly the same voxels: the same order of inside voxels and the same rule.

#include "SparseField/SparseField.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class IYActionProgress;

namespace Kv
{

class CDensityField;

// One label of the labelling; the label is the record's index in the table.
struct SSolidComponent
{
    // Inside voxels counted at this label while it was a root.
    uint64_t nVoxels = 0;
    // All ones for a root.
    uint32_t nParent = ~0u;
};

using TSolidTable = std::vector<SSolidComponent>;
using TRemovalMask = TSparseField<unsigned char, unsigned int>;

// The root label of a label (parent links followed, paths not shortened).
uint32_t nSolidRoot(const TSolidTable& aoTable, uint32_t nLabel);

// Fills the table over the field's iso bounding box: every solid has exactly one root, the
// lowest label of the solid, whose count is the solid's number of inside voxels. False on
// abort. The field's boxes must be current.
bool bLabelSolids(const std::shared_ptr<CDensityField>& poField, TSolidTable& aoTable,
                  IYActionProgress* poProgress);

// Sets the mask to 1 at every inside voxel of a solid whose root's bit is set in
// abRemoved, and at fringe voxels (1 to 0x7FFF) whose density falls off from a marked
// neighbour along an axis. False on abort, and after "<strShaper>: ..." when the replay
// meets a label the table does not hold (the field changed since it was labelled).
bool bMarkRemovedSolids(const std::shared_ptr<CDensityField>& poField, const TSolidTable& aoTable,
                        const std::vector<bool>& abRemoved, const std::shared_ptr<TRemovalMask>& poMask,
                        const QString& strShaper, IYActionProgress* poProgress);

// Writes every voxel of the input whose mask value is 0 into the output (all constant 0 at
// first), whole bricks and grains where the mask leaves them alone; bricks of one layer of
// bricks on the pool. False on abort, and after "<strShaper>: Out of memory".
bool bCopyKeptVoxels(const std::shared_ptr<CDensityField>& poInput, const std::shared_ptr<CDensityField>& poOutput,
                     const std::shared_ptr<TRemovalMask>& poMask, const QString& strShaper,
                     IYActionProgress* poProgress);

// Both shapers: the input, the solids to remove chosen by fnChoose from the labelled table
// (roots only), and the result (the input itself when nothing is removed). Reports and
// answers empty on failure; *pbAborted tells an abort apart.
std::shared_ptr<CDensityField> poRemoveSolids(const std::shared_ptr<CDensityField>& poInput,
                                              const QString& strShaper,
                                              std::vector<bool> (*pfnChoose)(const TSolidTable&, uint64_t),
                                              uint64_t nParameter, IYActionProgress* poProgress);

} // namespace Kv
