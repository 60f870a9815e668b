#pragma once

// The "Item" element of project files and operand swap files: one operand item with its
// hash, written into (and read from) a project-file container. Assembly and lattice
// instances write themselves, a density instance its field (not its placement), a map its
// image; point clouds and values cannot be written.

#include "Operand/Operand.h"

#include <QString>

#include <memory>

namespace Kv
{

class CProjectFileReader;
class CProjectFileWriter;

// False when the item's kind cannot be written (nothing is written then) or a nested
// writer fails.
bool bWriteItemToProjectFile(const std::shared_ptr<IOperand::IItem>& poItem, CProjectFileWriter& oWriter,
                             const QString& strHash);
// The reader stands on an "Item" start element and is left at its end. Empty for an item
// without "hash" attribute or whose content cannot be read; strHash gets the attribute.
std::shared_ptr<IOperand::IItem> pxReadItemFromProjectFile(CProjectFileReader& oReader, QString& strHash);

} // namespace Kv
