#pragma once

#include <memory>
#include <ostream>
#include <string>

namespace glacien::sim {

// The --trace file, made for writing without trusting what stands at its name: a symlink is not
// followed, and anything but a regular file of this user (a FIFO, a device, another user's file
// in a shared folder) is refused, so a trace can neither overwrite a stranger's file nor hang the
// start. A new file is readable by the user only; an existing one is emptied. The descriptor is
// not passed on to programs the control centre starts.
// Throws std::runtime_error with a message for the user naming the file.
std::unique_ptr<std::ostream> OpenTraceFile(const std::string& utf8Path);

#ifndef _WIN32
// The same, with the user the file must belong to given (tests pose as another user).
std::unique_ptr<std::ostream> OpenTraceFile(const std::string& utf8Path, unsigned ownerUid);
#endif

}  // namespace glacien::sim
