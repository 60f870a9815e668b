#pragma once

// The end of the road when the graphics driver lacks what the engine needs: a message box,
// then exit code 1.
[[noreturn]] void YFatalGPUError();
