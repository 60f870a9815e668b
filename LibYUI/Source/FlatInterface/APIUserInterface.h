#pragma once

// The API family's exports that reach the user interface's objects: the user's file
// dialogs (through the registered IYUserInteractable, which runs them on the main thread
// and blocks the caller) and the asset manager.

#include "Utilities/FlatInterface.h"

// The chosen path (several joined by ","); empty when cancelled or when no handler (no
// window) is there to ask.
KV_API char* API_strOpenFileDialog(const char* szCaption, const char* szFilter, bool bMultiple);
KV_API char* API_strSaveFileDialog(const char* szCaption, const char* szFilter);
// Starts in the app's documents folder.
KV_API char* API_strOpenFolderDialog(const char* szCaption);
// True while assets come from plain folders rather than an opened asset archive.
KV_API bool API_bIsDeveloperMode();
// The asset's bytes as UTF-8 text; empty when it is not found (the asset manager reports it).
KV_API char* API_strGetTextResource(const char* szAssetPath);
