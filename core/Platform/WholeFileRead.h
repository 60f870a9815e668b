#pragma once

// Reading a whole file into memory.

#include <QByteArray>
#include <QFileDevice>

namespace Kv::Platform
{

// What is left of the open file from its position on, as readAll would give it: up to the
// end, or up to a read error. A large file's buffer asks for large pages before it is
// written: a buffer of 4 KiB pages costs a page fault per page, and on a virtual machine
// those faults take longer than copying the file from the system's cache (two thirds of
// the read of a 500 MB file).
QByteArray abReadWholeFile(QFileDevice& oFile);

} // namespace Kv::Platform
