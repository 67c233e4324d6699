#pragma once

#include <optional>

#include "common/clock.h"

namespace glacien::unitpanel {

// Where a running count-down's deadline outlives the program: a service restarted in the middle
// of a count-down (or crashing again and again) must still power the PC off in time, not start
// a whole count-down anew at every start. The deadline is kept in a clock that is not this
// process's, and a record of an earlier boot of the PC is no record.
class CountDownRecord {
 public:
  virtual ~CountDownRecord() = default;
  // The time left until the recorded power-off request, negative once it has passed; nothing
  // when there is no valid record (none, another boot's, or one that cannot be read).
  virtual std::optional<Millis> TimeLeft() = 0;
  // Records that the request is due `left` from now. Throws std::runtime_error with what went
  // wrong.
  virtual void Record(Millis left) = 0;
  // No count-down runs any more. Throws std::runtime_error with what went wrong.
  virtual void Forget() = 0;
};

}  // namespace glacien::unitpanel
