#pragma once

#include <minizip/ioapi.h>

class QIODevice;

// minizip's file functions over an already open QIODevice: the reader passes a read-only
// QFile or a QBuffer over the caller's bytes, the writer a YSafeSaveFile, so minizip never
// opens, creates or truncates a path itself. minizip's open and close leave the device
// as it is; its owner opens, commits and closes it.
zlib_filefunc64_def YZipDeviceIo(QIODevice* poDevice);
