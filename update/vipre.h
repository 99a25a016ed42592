// VIPRE's newest definition from the management server's data centre.
#pragma once

#include <string>

#include "platform/context.h"

// A VIPRE definition as the data centre names it: digits and dots, starting
// with a digit, not too long to be one.
bool IsVipreSiteVersion(const std::string& version);
// The definition the data centre's query stored today (LastAVDefUpd.ini,
// AVVipreDataFromDC): true with DefVer when OnDate is today and DefVer is a
// definition. A query already made today is not made again, and its answer
// still holds.
bool VipreDefinitionStoredToday(RunContext& rc, std::string* version);
