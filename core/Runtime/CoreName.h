#pragma once

// Name of the engine's own folders and of its log files.
inline constexpr const char* szYCoreFolderName = "PlexaCore";
