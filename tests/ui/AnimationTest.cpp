// The animation step: fades advanced by elapsed time, stopping exactly at their end.

#include "UIHarness.h"

using namespace UITest;

namespace
{

class ElementAnimation : public CRootTest
{
};

} // namespace

TEST_F(ElementAnimation, FadesEndExactly)
{
    oMakeRoot(100, 100);
    auto poBox = poAdd(*m_pxRoot, oAttributes({{"opacity", "0"}}));
    oFrame(QStringLiteral("animation-start"));
    poBox->StartFade(false, 0.5f);
    EXPECT_FLOAT_EQ(poBox->fFadeSpeed(), 2.0f);
    poBox->m_nSetOpacity = 0;
    for (int i = 0; i < 10; ++i)
        m_pxRoot->UpdateAnimations(0.05f);
    EXPECT_EQ(poBox->fOpacity(), 1.0f);
    EXPECT_EQ(poBox->fFadeSpeed(), 0.0f);
    // Nine steps below 1 and the step that clamps; rounding may need one step more.
    EXPECT_GE(poBox->m_nSetOpacity, 10);
    EXPECT_EQ(poBox->m_nShown, 1);
    m_pxRoot->UpdateAnimations(0.05f);
    EXPECT_EQ(poBox->fOpacity(), 1.0f);

    // Out, to exactly 0; a fade out of what is hidden does nothing.
    poBox->StartFade(true, 0.2f);
    for (int i = 0; i < 5; ++i)
        m_pxRoot->UpdateAnimations(0.05f);
    EXPECT_EQ(poBox->fOpacity(), 0.0f);
    EXPECT_EQ(poBox->m_nHidden, 1);
    poBox->StartFade(true, 0.2f);
    EXPECT_EQ(poBox->fFadeSpeed(), 0.0f);
    const QImage o = oFrame(QStringLiteral("animation-end"));
    EXPECT_EQ(TestSupport::nCountPixels(o, Qt::red), 0);
}
