// definfo.dat as the Norton and Symantec products leave it, read by the
// details step before and after an update.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_machine.h"
#include "products/norton.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Machine machine(
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Symantec\\Symantec Endpoint Protection\\InstalledApps]\r\n"
      "\"SEPAppDataDir\"=\"C:\\\\S1\\\\\"\r\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Symantec\\Symantec Endpoint Protection\\InstalledApps]\r\n"
      "\"SEPAppDataDir\"=\"C:\\\\S1\\\\\"\r\n");
  machine.Host("drive_c/S1/Data/Definitions/VirusDefs/Definfo.dat",
               std::string(reinterpret_cast<const char*>(data), size));
  RunContext rc;
  machine.Start(rc);
  (void)readFileVirusDef(rc, true, "");
  (void)readFileVirusDef(rc, false, "AfterLiveUpdate");
  // What reaches a record never carries markup or a line break.
  for (const std::string& value : {FormatRecordDate(rc.Norton.BeforeCurDefs), FormatRecordDate(rc.Norton.AfterCurDefs)}) {
    for (const char c : value) {
      if (c == '<' || c == '>' || static_cast<unsigned char>(c) < 0x20) std::abort();
    }
  }
  rc.LogStream.Close();
  machine.CheckLog();
  return 0;
}
