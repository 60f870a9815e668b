#include "GeometryInstance/Operand.h"

#include <gtest/gtest.h>

#include <string>

using namespace Kv;

// The codes and names are stored in recipes and caches.
TEST(Operand, TypeNamesByStoredCode)
{
    const char* const aszNames[] = {"assembly", "lattice", "pointcloud", "density", "map", "value"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(std::string(aszNames[i]), IOperand::szOperandTypeName(IOperand::EOperandType(i))) << i;
    EXPECT_EQ(std::string(), IOperand::szOperandTypeName(IOperand::EOperandType(6)));
    EXPECT_EQ(std::string(), IOperand::szOperandTypeName(IOperand::EOperandType(-1)));
}
