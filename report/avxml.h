// The AntivirusInfo inventory document of a "VXNA" agent: the run's
// <Antivirus> elements, handed to the agent's NDataPost folder once a day or
// when they changed since the last hand-over.
#pragma once

#include <string>

#include "platform/context.h"

// The document's default namespace, on the agent maker's name as its
// registry key spells it; the same in every run.
constexpr const char* kAntivirusInfoNamespace = "http://www.kovaod.com/agent/antivirus/v1_0";
constexpr const char* kXmlSchemaNamespace = "http://www.w3.org/2001/XMLSchema";
// The state of the last hand-over, under the agent's folder.
constexpr const char* kAvStateFile = "Configuration\\AVDataCollection.ini";

// The one-line document for a body of <Antivirus> elements.
std::string AntivirusInfoDocument(const std::string& scanDate, const std::string& regId, const std::string& body);

// What a run does with its body, given the stored state and today (DD-MM-YYYY).
enum class AvHandOver { kFirstOfDay, kChanged, kUnchanged };
AvHandOver DecideAvHandOver(const std::string& storedDate, const std::string& storedBody,
                            const std::string& today, const std::string& body);

void fncCreateAVXML(RunContext& rc);
