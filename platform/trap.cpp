/*
 * Writes the error currently being handled to the log as a trap line.
 */
#include "platform/trap.h"

#include "base/error.h"
#include "platform/log.h"

void LogTrap(RunContext& rc, std::string_view where, std::string_view separator) {
  WriteLog(rc, TrapLine(where, CurrentError(), separator));
}
