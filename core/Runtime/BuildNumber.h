#pragma once

// The engine's build number, one text for everything that names the build: the binary
// STL headers, the shaper database's version, the log banner, the app environment.

extern const char BUILD_NUMBER[];
