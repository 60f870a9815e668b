/*
 * Checks a store that hands out an identifier for a shared object and finds the object again by
 * identifier and type. Storing goes from the object's address to its identifier, and lookup from
 * the identifier to the object, so the tests exercise both directions and the case where they
 * disagree. Weak pointers show whether the store still owns an object without keeping it alive
 * themselves.
 */
#include "Memory/SharedObjectStore.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

// Stand-ins for the shared geometry the store serves.
struct SAssembly
{
    int iId = 0;
};
struct SLattice
{
    int iId = 0;
};

} // namespace

TEST(SharedObjectStore, SameObjectOneIdentifier)
{
    YSharedObjectStore oStore;
    auto poA = std::make_shared<SAssembly>();
    // Starts as the opposite of the expected result, so the check fails if the call leaves the
    // flag untouched.
    bool bStored = true;
    const QUuid oFirst = oStore.oStoreObject(poA, nullptr, &bStored);
    EXPECT_FALSE(bStored);
    EXPECT_FALSE(oFirst.isNull());
    const QUuid oOther = QUuid::createUuid();
    const QUuid& oSecond = oStore.oStoreObject(poA, &oOther, &bStored);
    EXPECT_TRUE(bStored);
    EXPECT_EQ(oSecond, oFirst) << "the identifier argument is ignored for a stored object";
    EXPECT_EQ(oStore.poGetObject<SAssembly>(oFirst), poA);
    EXPECT_EQ(oStore.poGetObject<SAssembly>(oOther), nullptr);

    const QUuid oThird = oStore.oStoreObject(std::make_shared<SAssembly>());
    EXPECT_NE(oThird, oFirst) << "distinct objects get distinct random identifiers";
}

TEST(SharedObjectStore, KeepsObjectsAliveAndTypesApart)
{
    std::weak_ptr<SLattice> poWeak;
    QUuid oId;
    {
        YSharedObjectStore oStore;
        {
            // The only other strong reference ends with this block, so from then on the object
            // lives through the store alone.
            auto poLattice = std::make_shared<SLattice>();
            poWeak = poLattice;
            oId = oStore.oStoreObject(poLattice);
        }
        EXPECT_FALSE(poWeak.expired()) << "the store keeps what it holds";
        EXPECT_EQ(oStore.poGetObject<SAssembly>(oId), nullptr) << "a lattice is not an assembly";
        EXPECT_EQ(oStore.poGetObject<SLattice>(oId), poWeak.lock());
        EXPECT_EQ(oStore.poGetObject<SLattice>(QUuid::createUuid()), nullptr);
    }
    EXPECT_TRUE(poWeak.expired()) << "destroying the store releases the objects";
}

TEST(SharedObjectStore, IdentifierReuseReplacesItem)
{
    YSharedObjectStore oStore;
    const QUuid oId = QUuid::createUuid();
    auto poFirst = std::make_shared<SAssembly>(SAssembly{1});
    std::weak_ptr<SAssembly> poFirstWeak = poFirst;
    // The caller's identifier is used here because this object is not stored yet.
    oStore.oStoreObject(poFirst, &oId);
    auto poSecond = std::make_shared<SAssembly>(SAssembly{2});
    bool bStored = true;
    EXPECT_EQ(oStore.oStoreObject(poSecond, &oId, &bStored), oId);
    EXPECT_FALSE(bStored);
    EXPECT_EQ(oStore.poGetObject<SAssembly>(oId), poSecond);

    // The first object's address still maps to the identifier, which now leads to the
    // second object; the store itself no longer keeps the first one.
    EXPECT_EQ(oStore.oStoreObject(poFirst, nullptr, &bStored), oId);
    EXPECT_TRUE(bStored);
    EXPECT_EQ(oStore.poGetObject<SAssembly>(oId)->iId, 2);
    // Drops the last strong reference while the store still exists, which proves that the
    // replacement let go of the first object.
    poFirst.reset();
    EXPECT_TRUE(poFirstWeak.expired());
}
