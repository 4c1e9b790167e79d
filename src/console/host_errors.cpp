/*
 * Turns a host errno into the code for the fatal error report; printer and serial-open meanings
 * are looked up first, and whatever they don't claim falls through to one shared table.
 */
#include "console/host_errors.h"

#include <cerrno>

#include "console/run_time_error.h"

namespace oxby {

int errorCodeForHostError(int hostErrno, HostAccess access) {
  if (access == HostAccess::Printer) {
    switch (hostErrno) {
      case ENOENT:
      case ENXIO:
      case ENODEV:
      case ETIMEDOUT:
      case EAGAIN:
      case EBUSY: return kErrDeviceTimeout;
      case ENOSPC: return kErrOutOfPaper;
      case EIO: return kErrDeviceIoError;
      // EACCES, for example, has no printer meaning, so it leaves this switch and becomes
      // kErrAccessDenied below.
      default: break;
    }
  }
  // Must come before the shared table, which would turn EBUSY into kErrDeviceIoError and ENXIO
  // into kErrDiskNotReady.
  if (access == HostAccess::SerialOpen) {
    switch (hostErrno) {
      case ENOENT:
      case ENXIO:
      case ENODEV:
      case EBUSY: return kErrDeviceUnavailable;
      default: break;
    }
  }
  switch (hostErrno) {
    case ENOENT: return access == HostAccess::FileToRead ? kErrFileNotFound : kErrPathNotFound;
    case ENOTDIR:
    case ELOOP: return kErrPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case EEXIST: return kErrAccessDenied;
    case ENAMETOOLONG:
    case EINVAL: return kErrBadFileName;
    case EROFS: return kErrWriteProtected;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kErrDiskFull;
    case EMFILE:
    case ENFILE: return kErrTooManyFiles;
    case ENOMEDIUM:
    case ENXIO:
    case ENODEV: return kErrDiskNotReady;
    // A printer's EIO has already returned above.
    case EIO: return access == HostAccess::Device ? kErrDeviceIoError : kErrDiskMediaError;
    default: return kErrDeviceIoError;
  }
}

}  // namespace oxby
