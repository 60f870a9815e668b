// Handles of the flat interface: one box per handle holding one share, typed by kind, so
// that a handle of another kind or class is refused instead of being read as one.

#include "Runtime/Error.h"
#include "Utilities/ByteArray.h"
#include "Utilities/Handle.h"
#include "Utilities/Image.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>

#include <climits>

using namespace Kv::FlatInterface;

namespace
{

// Two operand items of different classes: one kind, so either may be passed where an item
// is taken, but a family that needs one class refuses the other.
struct CItemA : Kv::IOperand::IItem
{
    Kv::IOperand::EOperandType eOperandType() const override { return Kv::IOperand::OPERAND_TYPE_DENSITY; }
    uint64_t lnApproxRAMUsage() const override { return 0; }
    QString strHash() const override { return "a"; }
    std::shared_ptr<IItem> pxDuplicate() const override { return std::make_shared<CItemA>(*this); }
};

struct CItemB : CItemA
{
    QString strHash() const override { return "b"; }
};

struct CItemC : Kv::IOperand::IItem
{
    Kv::IOperand::EOperandType eOperandType() const override { return Kv::IOperand::OPERAND_TYPE_MAP; }
    uint64_t lnApproxRAMUsage() const override { return 0; }
    QString strHash() const override { return "c"; }
    std::shared_ptr<IItem> pxDuplicate() const override { return std::make_shared<CItemC>(*this); }
};

// The object of the handle as T, and the error text it left.
template <class T> std::pair<std::shared_ptr<T>, QString> oLookUp(void* pHandle)
{
    YClearThreadError();
    std::shared_ptr<T> po = poObjectOf<T>("Family_Op", pHandle);
    return {po, strYLastError(true)};
}

} // namespace

TEST(FlatHandles, AHandleIsOneShareThatDisposeReleases)
{
    auto poImage = std::make_shared<QImage>(4, 3, QImage::Format_ARGB32);
    void* pHandle = pNewHandle(poImage);
    void* pSecond = pNewHandle(poImage);
    EXPECT_EQ(poImage.use_count(), 3);
    EXPECT_TRUE(Image__bIsObject(pHandle));
    EXPECT_EQ(Image_iWidth(pSecond), 4);
    Image__Dispose(pHandle);
    // The engine's own share and the other handle keep the object.
    EXPECT_EQ(poImage.use_count(), 2);
    EXPECT_EQ(Image_iHeight(pSecond), 3);
    // Any family's dispose releases any handle.
    ByteArray__Dispose(pSecond);
    EXPECT_EQ(poImage.use_count(), 1);

    std::weak_ptr<QImage> poWatch = poImage;
    void* pLast = pNewHandle(std::move(poImage));
    EXPECT_FALSE(poWatch.expired());
    Image__Dispose(pLast);
    EXPECT_TRUE(poWatch.expired());

    // Null and empty handles.
    Image__Dispose(nullptr);
    void* pEmpty = pNewHandle(std::shared_ptr<QImage>());
    EXPECT_FALSE(Image__bIsObject(pEmpty));
    EXPECT_FALSE(ByteArray__bIsObject(nullptr));
    Image__Dispose(pEmpty);
}

TEST(FlatHandles, WrongNullAndEmptyHandlesAreRefused)
{
    void* pImage = pNewHandle(std::make_shared<QImage>(2, 2, QImage::Format_RGB32));
    void* pBytes = pNewHandle(std::make_shared<QByteArray>("abc"));
    void* pEmpty = pNewHandle(std::shared_ptr<QImage>());
    for (void* p : {pBytes, pEmpty, static_cast<void*>(nullptr)})
    {
        const auto [po, strError] = oLookUp<QImage>(p);
        EXPECT_EQ(po, nullptr);
        EXPECT_EQ(strError, "Family_Op: invalid handle");
    }
    EXPECT_NE(oLookUp<QImage>(pImage).first, nullptr);

    // Through a family: the neutral value and the export's name.
    YClearThreadError();
    EXPECT_EQ(ByteArray_nSize(pImage), 0);
    EXPECT_EQ(strYLastError(true), "ByteArray_nSize: invalid handle");
    EXPECT_EQ(ByteArray_pData(pEmpty), nullptr);
    char* sz = Image_strColor(pBytes, nullptr);
    ASSERT_NE(sz, nullptr);
    EXPECT_STREQ(sz, "");
    free(sz);
    EXPECT_EQ(strYLastError(true), "Image_strColor: invalid handle");
    EXPECT_EQ(Image_oMirror(nullptr, true, true), nullptr);
    for (void* p : {pImage, pBytes, pEmpty})
        ByteArray__Dispose(p);
    YClearThreadError();
}

TEST(FlatHandles, OperandItemsAreOneKindAndFamiliesCastToTheirClass)
{
    void* pA = pNewHandle(std::make_shared<CItemA>());
    void* pB = pNewHandle(std::make_shared<CItemB>());
    void* pC = pNewHandle(std::make_shared<CItemC>());
    // Any item where an item is taken.
    for (void* p : {pA, pB, pC})
        EXPECT_NE(oLookUp<Kv::IOperand::IItem>(p).first, nullptr);
    // A class and its subclasses where a class is taken; others refused.
    EXPECT_EQ(oLookUp<CItemA>(pB).first->strHash(), "b");
    EXPECT_EQ(oLookUp<CItemA>(pC).second, "Family_Op: invalid handle");
    EXPECT_EQ(oLookUp<CItemB>(pA).second, "Family_Op: invalid handle");
    // Another kind is refused too, never read as an item.
    void* pProgress = pNewHandle(std::make_shared<YDummyProgress>());
    EXPECT_EQ(oLookUp<CItemA>(pProgress).second, "Family_Op: invalid handle");
    EXPECT_NE(oLookUp<YDummyProgress>(pProgress).first, nullptr);
    EXPECT_EQ(oLookUp<IYActionProgress>(pA).second, "Family_Op: invalid handle");
    for (void* p : {pA, pB, pC, pProgress})
        Image__Dispose(p);
    YClearThreadError();
}

TEST(FlatByteArray, RefusedSizesKeepTheBuffer)
{
    void* pBuffer = ByteArray_ByteArray();
    ByteArray_Resize(pBuffer, 10);
    ASSERT_EQ(ByteArray_nSize(pBuffer), 10);
    char* p = ByteArray_pData(pBuffer);
    EXPECT_EQ(p[10], 0);
    for (int iSize : {-1, INT_MIN, INT_MAX})
    {
        YClearThreadError();
        ByteArray_Resize(pBuffer, iSize);
        EXPECT_EQ(ByteArray_nSize(pBuffer), 10) << iSize;
        EXPECT_TRUE(strYLastError(true).startsWith("ByteArray_Resize: "))
            << strYLastError(true).toStdString();
    }
    // Unmoved: no resize happened.
    EXPECT_EQ(ByteArray_pData(pBuffer), p);
    ByteArray__Dispose(pBuffer);
    YClearThreadError();
}
