// Small rules the file-based readers share: reading a text file by lines and
// the checks a value must pass before it is used as a definition or a path.
// Version comparisons are in base/version.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "platform/context.h"

// Definition files and tool output are read up to this size (the largest real
// one is a few MB); a larger file is not read at all.
constexpr uint64_t kMaxDefinitionFileBytes = 16ull << 20;
// The error a larger file gives.
RtError FileTooLargeError(const std::string& path);

// The whole file, when it is at most kMaxDefinitionFileBytes. Throws the
// file-system RtError when it cannot be read, FileTooLargeError when too large.
std::string ReadDefinitionFile(const std::string& path);
// The file's lines as an 8-bit text reader gives them (LF ends a line, one CR
// before it is dropped), read as ReadDefinitionFile reads.
std::vector<std::string> ReadTextLines(const std::string& path);
// A tool's output file as ReadDefinitionFile reads it; false, with a line
// naming the file and the reason, when it cannot be read whole.
bool ReadToolOutput(RunContext& rc, const std::string& path, std::string* bytes);

// An INI value that is a definition: GetPrivateProfileString with that buffer,
// refused (empty, with the refusal line) when the buffer cut it, when the file
// holds a NUL (a value broken by one reads as a fragment), when the file is
// over kMaxDefinitionFileBytes, or when CheckedDefinition refuses it.
std::string ReadIniDefinition(RunContext& rc, const std::string& section, const std::string& key,
                              uint32_t bufferSize, const std::string& path);
// The subfolders of a folder, in listing order; none when it cannot be listed.
std::vector<std::string> Subfolders(const std::string& folder);

// The part after the last ".", or the whole text.
std::string LastPart(const std::string& text);

// A definition read from a file or the registry, or empty when it is not one:
// printable ASCII of at most 64 characters without "<" or ">" (a binary or
// runaway line is not a version, and markup never reaches a record).
std::string CheckedDefinition(const std::string& value);
constexpr size_t kMaxDefinitionLength = 64;
// CheckedDefinition that says so in the log when it refuses a value that was
// not empty: "ERR : Refused value for " + what + " : " + the value's excerpt.
std::string AcceptedDefinition(RunContext& rc, const std::string& what, const std::string& value);

// A folder or file path taken from the registry or an INI file, or empty when
// it holds control characters or is longer than a Windows path can be.
std::string CheckedPath(const std::string& value);

std::string WithBackslash(std::string folder);
// The text with every occurrence of word, in any letter case, taken out.
std::string RemoveNoCase(const std::string& text, const std::string& word);
