// Geometry exports read while another thread moves the instance: the matrices are brought up
// to date and copied under the instance's lock, so a reader never sees half of one placement
// and half of another.

#include "GeometryInstance/LatticeInstance.h"
#include "LatticeInstance/Lattice.h"
#include "Utilities/Geometry.h"
#include "Utilities/Handle.h"
#include "Utilities/Lattice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace Kv;
using namespace Kv::FlatInterface;

extern "C" void Lattice__Dispose(void* pHandle);

TEST(FlatGeometry, MatricesReadWhileAnotherThreadMovesTheInstanceAreWhole)
{
    void* hLattice = Lattice_Lattice();
    Lattice_AddNode(hLattice, {0, 0, 0}, 1);
    const std::shared_ptr<CLatticeInstance> poInstance = poObjectOf<CLatticeInstance>("test", hLattice);
    ASSERT_TRUE(poInstance);

    // Every placement the mover sets has position (k, 2k, 3k) and rotation (0, 0, k).
    std::atomic<bool> bStop{false};
    std::thread oMover(
        [&]
        {
            for (int k = 0; k < 20000 && !bStop; ++k)
            {
                CGeometryInstance::STransform o;
                o.vecPosition = {float(k), float(2 * k), float(3 * k)};
                o.vecRotation = {0, 0, float(k % 360)};
                poInstance->SetTransform(o, 0);
            }
        });
    int nTorn = 0;
    for (int i = 0; i < 20000; ++i)
    {
        const TY44Matrix<float> mat = Geometry_matObjectToWorld(hLattice);
        const TY44Matrix<float> matInverse = Geometry_matWorldToObject(hLattice);
        const float x = mat.m[12];
        if (mat.m[13] != 2 * x || mat.m[14] != 3 * x)
            ++nTorn;
        // The inverse of a placement (k, 2k, 3k) turned about z has the translation
        // -Rz^T (k, 2k, 3k): z is -3k, and x, y have the length of (k, 2k).
        const float k = -matInverse.m[14] / 3;
        const float fLengthSqr = matInverse.m[12] * matInverse.m[12] + matInverse.m[13] * matInverse.m[13];
        if (std::fabs(fLengthSqr - 5 * k * k) > 1e-4f * (1 + 5 * k * k))
            ++nTorn;
    }
    bStop = true;
    oMover.join();
    EXPECT_EQ(nTorn, 0);
    EXPECT_EQ(Geometry_vecPosition(hLattice), poInstance->vecPosition());
    Lattice__Dispose(hLattice);
}
