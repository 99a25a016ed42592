// The one error trap of a procedure: logs the error being handled as the
// procedure's "ERR : " line (base/error.h, TrapLine).
#pragma once

#include <string_view>

#include "platform/context.h"

// Call only inside a catch block; RunEnded passes through.
void LogTrap(RunContext& rc, std::string_view where, std::string_view separator);
