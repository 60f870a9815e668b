// The OpenGL driver of the display tests stays loaded until the process ends.

#include "support/GLDriverPin.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <memory>

namespace
{

class CGLDriverPin : public testing::Environment
{
public:
    void SetUp() override
    {
        static int s_iArgs = 1;
        static char s_acName[] = "test_innercore_gl";
        static char* s_apszArgs[] = {s_acName, nullptr};
        std::unique_ptr<QGuiApplication> poApp;
        if (!QGuiApplication::instance())
            poApp = std::make_unique<QGuiApplication>(s_iArgs, s_apszArgs);
        TestSupport::PinGLDriver();
    }
};

const testing::Environment* const s_poPin = testing::AddGlobalTestEnvironment(new CGLDriverPin);

} // namespace
