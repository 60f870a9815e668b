// The element factory registry: tags are matched exactly, the first registered factory that
// makes an element wins, and creation from text leaves the parent's child list alone.

#include "TestBoxFactory.h"
#include "Widgets/Button.h"
#include "Widgets/Panel.h"

using namespace UITest;

namespace
{

class ElementFactory : public CRootTest
{
};

} // namespace

TEST_F(ElementFactory, CreatesFromTextUnderTheParentWithoutAddingIt)
{
    YRootElement& oRoot = oMakeRoot(200, 100);
    const int nFirst = s_oTestBoxFactory.m_nCreated;
    const std::shared_ptr<YElement> po = YElement::CFactory::poCreateFromXml(
        QStringLiteral(
            "<?xml version=\"1.0\"?><!-- leading --><TestBox name=\"A\"><TestBox name=\"B\"/></TestBox>"),
        &oRoot);
    ASSERT_TRUE(po);
    EXPECT_EQ(po->strClassName(), QStringLiteral("TestBox"));
    EXPECT_EQ(po->strName(), QStringLiteral("A"));
    EXPECT_EQ(po->poParent(), &oRoot);
    EXPECT_TRUE(oRoot.apoChildren().empty());
    ASSERT_EQ(po->apoChildren().size(), 1u);
    EXPECT_EQ(po->apoChildren()[0]->strName(), QStringLiteral("B"));
    // Both were made by the factory registered first.
    EXPECT_EQ(s_oTestBoxFactory.m_nCreated, nFirst + 2);
    EXPECT_EQ(s_oLaterTestBoxFactory.m_nCreated, 0);
}

TEST_F(ElementFactory, DeclinesWhatNoFactoryMakes)
{
    YRootElement& oRoot = oMakeRoot(200, 100);
    for (const char* sz :
         {"<testbox/>", "<TESTBOX/>", "<Unknown/>", "", "just text", "<!-- only a comment -->"})
        EXPECT_FALSE(YElement::CFactory::poCreateFromXml(QString::fromUtf8(sz), &oRoot)) << sz;
    // A declined start element leaves the reader where it stood, for the caller to skip.
    QXmlStreamReader oReader(QStringLiteral("<panel a=\"1\"><TestBox/></panel>"));
    ASSERT_TRUE(oReader.readNextStartElement());
    EXPECT_FALSE(YElement::CFactory::poCreate(oReader, &oRoot));
    EXPECT_EQ(oReader.name(), QStringLiteral("panel"));
    EXPECT_TRUE(oReader.isStartElement());
}

// The engine's widget tags are matched exactly.
TEST_F(ElementFactory, EngineWidgetTags)
{
    YRootElement& oRoot = oMakeRoot(200, 100);
    EXPECT_FALSE(YElement::CFactory::poCreateFromXml(QStringLiteral("<panel/>"), &oRoot));
    EXPECT_FALSE(YElement::CFactory::poCreateFromXml(QStringLiteral("<BUTTON/>"), &oRoot));
    const std::shared_ptr<YElement> poPanel =
        YElement::CFactory::poCreateFromXml(QStringLiteral("<Panel/>"), &oRoot);
    EXPECT_TRUE(std::dynamic_pointer_cast<YPanel>(poPanel));
    const std::shared_ptr<YElement> po = YElement::CFactory::poCreateFromXml(
        QStringLiteral("<Button name=\"Go\" onClick=\"Application.Go()\"/>"), &oRoot);
    ASSERT_TRUE(std::dynamic_pointer_cast<YButton>(po));
    EXPECT_EQ(po->poParent(), &oRoot);
    EXPECT_TRUE(oRoot.apoChildren().empty());
}
