// What a vendor's command-line tool printed, or a definition file it left:
// the AVG, Sophos, CA eTrust, F-Secure and VIPRE rules that turn it into a
// definition.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/text.h"
#include "products/file_text.h"
#include "products/tool_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = SplitLines(text);

  const AvgOutput avg = ParseAvgOutput(lines);
  if (avg.ok && avg.category.empty()) std::abort();
  // A value that reaches a record is a short line without markup, and a
  // line of output reaches the log as one bounded line.
  auto recordSafe = [](const std::string& value) {
    if (value.size() > kMaxDefinitionLength) std::abort();
    for (const char c : value) {
      const unsigned char u = static_cast<unsigned char>(c);
      if (c == '<' || c == '>' || u < 0x20 || u > 0x7E) std::abort();
    }
  };
  recordSafe(avg.version);
  for (const std::string& line : lines) {
    recordSafe(CheckedDefinition(line));
    const std::string shown = LogExcerpt(line);
    if (shown.size() > 512 + 32 || shown.find_first_of("\r\n") != std::string::npos) std::abort();
  }
  const SophosOutput sophos = ParseSophosOutput(lines);
  for (const std::string* value : {&sophos.engine, &sophos.dataVersion, &sophos.total})
    recordSafe(CheckedDefinition(*value));
  for (const std::string& line : lines) {
    (void)AvgCategoryOf(line);
    // The version is a piece of its line.
    if (line.find(AvgVersionOf(line)) == std::string::npos) std::abort();
    (void)VipreTypeOf(line);
    (void)IsVipreProduct(line);
  }

  (void)FormatCADef(text);
  for (const bool known : {false, true}) {
    for (const bool before : {false, true}) (void)CANeedsFileVersion(text, known, before);
  }
  (void)JoinTrimmedLines(lines);
  // DefVer.txt gives the text before a separator: a prefix of the file.
  if (text.rfind(VipreDefverDefinition(text), 0) != 0) std::abort();
  return 0;
}
