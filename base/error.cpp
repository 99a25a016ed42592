/*
 * Maps the exception being handled to an RtError and builds a trap's log line from it. The catch
 * order matters: std::out_of_range must be caught before std::exception.
 */
#include "base/error.h"

#include <new>
#include <stdexcept>

RtError CurrentError() {
  try {
    throw;
  } catch (const RtError& e) {
    return e;
  } catch (const RunEnded&) {
    // Rethrown so that a trap inside a step never stops the run from ending.
    throw;
  } catch (const std::bad_alloc&) {
    return {7, "Out of memory"};
  } catch (const std::out_of_range& e) {
    return {9, std::string("Subscript out of range: ") + e.what()};
  } catch (const std::exception& e) {
    return {51, std::string("Internal error: ") + e.what()};
  } catch (...) {
    return {51, "Internal error"};
  }
}

std::string TrapLine(std::string_view where, const RtError& e, std::string_view separator) {
  std::string line = "ERR : ";
  line += where;
  line += std::to_string(e.number);
  line += separator;
  line += e.description;
  return line;
}
