#pragma once

// Scope guards of GL state for drawing code that may leave early: a capability enabled for
// the scope and disabled at its end, and a bound shader program released at its end. GL
// context current for the guard's whole life.

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>

class YGLDisableCapability
{
public:
    explicit YGLDisableCapability(GLenum eCapability) : m_eCapability(eCapability)
    {
        QOpenGLContext::currentContext()->functions()->glEnable(eCapability);
    }
    ~YGLDisableCapability()
    {
        if (QOpenGLContext* po = QOpenGLContext::currentContext())
            po->functions()->glDisable(m_eCapability);
    }
    YGLDisableCapability(const YGLDisableCapability&) = delete;
    YGLDisableCapability& operator=(const YGLDisableCapability&) = delete;

private:
    GLenum m_eCapability;
};

class YGLReleaseProgram
{
public:
    // Binds the program (null: nothing at all).
    explicit YGLReleaseProgram(QOpenGLShaderProgram* poProgram) : m_poProgram(poProgram)
    {
        if (m_poProgram)
            m_poProgram->bind();
    }
    ~YGLReleaseProgram()
    {
        if (m_poProgram)
            m_poProgram->release();
    }
    YGLReleaseProgram(const YGLReleaseProgram&) = delete;
    YGLReleaseProgram& operator=(const YGLReleaseProgram&) = delete;

private:
    QOpenGLShaderProgram* m_poProgram;
};
