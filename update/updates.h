// The update steps of the updated product families: gateway mode first,
// then site mode.
#pragma once

#include <string>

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
