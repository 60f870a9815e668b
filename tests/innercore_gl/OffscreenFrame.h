#pragma once

// The offscreen framebuffer that display tests draw into: one application, surface and
// context for the whole process, and a frame and shader program per test.

#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>

#include <gtest/gtest.h>

#include <memory>

class OffscreenFrameTest : public testing::Test
{
protected:
    // Makes the context current, binds an nSize x nSize frame and the program built from the
    // two sources (szPosition, when given, is bound to attribute location 0). Skips the test
    // where the display has no OpenGL.
    void StartFrame(int nSize, const char* szVertexSource, const char* szFragmentSource,
                    const char* szPosition = nullptr);
    void TearDown() override;
    void Clear();

    QOpenGLContext* m_poContext = nullptr;
    std::unique_ptr<QOpenGLFramebufferObject> m_poFrame;
    std::unique_ptr<QOpenGLShaderProgram> m_poProgram;
    QOpenGLFunctions* m_poGL = nullptr;
};
