#pragma once

namespace oxby {

// What the program was doing when the host refused: the same errno means different
// things for a disk file, a printer port and a serial port.
enum class HostAccess {
  File,        // creating, writing, renaming or removing a disk file or folder
  FileToRead,  // opening an existing disk file for reading
  Printer,     // opening or writing a printer port (both happen at the first write)
  SerialOpen,  // opening a serial port
  Device,      // writing a serial port or another device
};

// The error code of the fatal error report for a host errno value.
//
// Printer ports: a port the host lacks (no device node: ENOENT; a node with no
// driver or no hardware behind it: ENXIO, ENODEV) is reported as 24, the printer
// that never takes a character, and so are ETIMEDOUT, EAGAIN and EBUSY; EIO is 57,
// the input/output fault the port reports; ENOSPC is 27, the out-of-paper signal.
// Serial ports: a port that cannot be had at the open (ENOENT, ENXIO, ENODEV, EBUSY)
// is 68. Disk files: ENOENT is 53 when opening an existing file to read and 76
// otherwise (a folder of the path is missing); every code of the table that a
// host can give has its errno here, and anything unforeseen is 57.
int errorCodeForHostError(int hostErrno, HostAccess access);

}  // namespace oxby
