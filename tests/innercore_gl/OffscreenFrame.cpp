/*
 * Gives a test an offscreen framebuffer and a linked shader program in a current OpenGL context.
 * Application, surface and context are made by the first StartFrame() and kept for the whole
 * process, while frame and program are made anew by each call. StartFrame() has to succeed before
 * Clear() is used, as it fetches the GL functions only near its end.
 */
#include "OffscreenFrame.h"

#include <QGuiApplication>
#include <QOffscreenSurface>

void OffscreenFrameTest::StartFrame(int nSize, const char* szVertexSource, const char* szFragmentSource,
                                    const char* szPosition)
{
    // Never torn down: Mesa keeps a little state per context that its teardown does not free.
    static int s_iArgs = 1;
    static char s_acName[] = "test_innercore_gl";
    static char* s_apszArgs[] = {s_acName, nullptr};
    static QGuiApplication* s_poApp =
        QGuiApplication::instance() ? nullptr : new QGuiApplication(s_iArgs, s_apszArgs);
    static QOffscreenSurface* s_poSurface = []
    {
        auto* po = new QOffscreenSurface();
        po->create();
        return po;
    }();
    static QOpenGLContext* s_poContext = []
    {
        auto* po = new QOpenGLContext();
        return po->create() ? po : nullptr;
    }();
    (void)s_poApp;
    m_poContext = s_poContext;
    if (!m_poContext || !m_poContext->makeCurrent(s_poSurface))
        GTEST_SKIP() << "no OpenGL context on this display";
    m_poFrame = std::make_unique<QOpenGLFramebufferObject>(nSize, nSize);
    ASSERT_TRUE(m_poFrame->bind());
    m_poProgram = std::make_unique<QOpenGLShaderProgram>();
    ASSERT_TRUE(m_poProgram->addShaderFromSourceCode(QOpenGLShader::Vertex, szVertexSource));
    ASSERT_TRUE(m_poProgram->addShaderFromSourceCode(QOpenGLShader::Fragment, szFragmentSource));
    // Attribute locations take effect only at link time, so this comes before link().
    if (szPosition)
        m_poProgram->bindAttributeLocation(szPosition, 0);
    ASSERT_TRUE(m_poProgram->link());
    ASSERT_TRUE(m_poProgram->bind());
    m_poGL = m_poContext->functions();
    m_poGL->glViewport(0, 0, nSize, nSize);
}

void OffscreenFrameTest::TearDown()
{
    if (!m_poGL)
        return;
    // Program and frame free GL objects, so they go before the context is released.
    m_poProgram.reset();
    m_poFrame.reset();
    m_poContext->doneCurrent();
}

void OffscreenFrameTest::Clear()
{
    m_poGL->glClearColor(0, 0, 0, 1);
    m_poGL->glClear(GL_COLOR_BUFFER_BIT);
}
