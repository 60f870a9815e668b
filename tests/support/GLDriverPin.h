#pragma once

// Keeps the OpenGL driver loaded until the process ends. Mesa unloads its driver when the
// last context goes, leaving the blocks it still points at behind; LeakSanitizer then
// reports them (from an unmapped library it cannot name). Pinned, the driver's globals keep
// them reachable, as they are in a program that keeps its viewport.

namespace TestSupport
{

// Needs the process's Qt GUI application; does nothing where the display has no OpenGL.
void PinGLDriver();

} // namespace TestSupport
