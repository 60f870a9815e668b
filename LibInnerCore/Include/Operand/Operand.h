#pragma once

// Operands: the values that flow between shapers, recipe variables and apps. An operand is
// a typed list of shared items; an item is a placed geometry, a UV map or a plain value.

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace Kv
{

class IOperand
{
public:
    // Stored in recipes and caches: the codes never change. Geometry kinds order density
    // and point cloud the other way round.
    enum EOperandType : int32_t
    {
        OPERAND_TYPE_ASSEMBLY = 0,
        OPERAND_TYPE_LATTICE = 1,
        OPERAND_TYPE_POINTCLOUD = 2,
        OPERAND_TYPE_DENSITY = 3,
        OPERAND_TYPE_MAP = 4,
        OPERAND_TYPE_VALUE = 5,
    };

    // One value of an operand's list.
    class IItem
    {
    public:
        IItem() = default;
        IItem(const IItem&) = default;
        IItem& operator=(const IItem&) = default;
        virtual ~IItem() = default;

        virtual EOperandType eOperandType() const = 0;
        virtual uint64_t lnApproxRAMUsage() const = 0;
        // Hash of the whole item, content and placement.
        virtual QString strHash() const = 0;
        // An independent copy.
        virtual std::shared_ptr<IItem> pxDuplicate() const = 0;
        // Hash of the heavy content (a field, a mesh, a lattice) that several items may
        // share; empty for items without such content.
        virtual QString strContentHash() const { return {}; }
        // Makes this item use the content of the other, which has the same content hash.
        virtual void LinkContent(std::shared_ptr<IItem> poOther) { (void)poOther; }
        // Marks the content shared, so that a later change copies it first.
        virtual void MakeContentReadOnly() {}

        // Set on items read from model, voxel and image files: the operand cache evicts
        // them later than others.
        bool bFromFile = false;
        // The item's position in the list it was taken from; -1 for none.
        int32_t nOriginalIndex = -1;
    };

    IOperand() = default;
    IOperand(const IOperand&) = delete;
    IOperand& operator=(const IOperand&) = delete;
    virtual ~IOperand() = default;

    virtual EOperandType eOperandType() const = 0;

    // "assembly", "lattice", "pointcloud", "density", "map" or "value"; empty for a code
    // outside the list.
    static const char* szOperandTypeName(EOperandType eType);
    // An empty operand of the type: a geometry operand for 0-3, a map operand for 4, a value
    // operand for 5; empty for any other code.
    static std::shared_ptr<IOperand> poCreateForType(EOperandType eType);

    std::vector<std::shared_ptr<IItem>> m_apoItems;
};

// The operands of a call or of a recipe's returns, by position.
using COperandVector = std::vector<std::shared_ptr<IOperand>>;

} // namespace Kv
