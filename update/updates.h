// The update steps of the updated product families: gateway mode first,
// then site mode.
#pragma once

#include <string>
#include <vector>

#include "platform/context.h"

void NortonCheck_Updation(RunContext& rc);
void McafeeCheck_Updation(RunContext& rc);
void TrendMicroCheck_Updation(RunContext& rc);
void MESCheck_Updation(RunContext& rc);
// Security Essentials' comparison: true when the agent's dotted version is
// older than the gateway's. The first differing component decides and a
// missing one counts as 0; a component that is not a number is logged and
// means no update.
bool FN_CompareDefn(RunContext& rc, const std::string& gateway, const std::string& agent);
void NortonSite_Updation(RunContext& rc);
void McafeeSite_Updation(RunContext& rc);
void TrendSite_Updation(RunContext& rc);
void AVGSite_Updation(RunContext& rc);
void VipreSite_Updation(RunContext& rc);
void MESSite_Updation(RunContext& rc);

// The rules the gateway procedures decide by.
// The Norton package on the gateway for this computer, by architecture and
// by the package generation the installed product takes.
std::string NortonPackageName(bool is64BitOs, bool v5Package);
// The management server's newest Norton date from the fields of its
// "date@@version" reply: field 0, or field 1 only when field 0 is not a date
// and field 1 is. False when neither is a date.
bool NortonDateFromServerReply(const std::vector<std::string>& fields, os::LocalTime* date);
// The newest McAfee DAT number from the same reply: field 1, empty when it is
// missing or not a definition.
std::string McAfeeVersionFromServerReply(const std::vector<std::string>& fields);
