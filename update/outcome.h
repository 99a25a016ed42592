// Update outcomes: per-product flags the update steps set, and the sentences
// they become in the status description.
#pragma once

#include <string>

#include "platform/context.h"

// Appends one sentence per updated product to StatusDescription.
void UpdateOutcomeText(RunContext& rc);

// The record's status digit of an update procedure: "1" when it took its
// update branch (a live update or a package was attempted), "0" otherwise.
const char* UpdateStatusDigit(bool updateBranchTaken);

// Neither the index nor the management server named a newest version, so
// there was nothing to compare with: logs the one line that says so. The
// caller records the definition with status "0" and sets no alreadyUpdated,
// so that no "Already Updated" sentence claims what was not checked.
void LogNoNewestVersion(RunContext& rc, const std::string& product);

// Whether a site step may fetch its package from the internet: only when its
// 24 hours are up (due), which a forced run never makes them. When not, logs
// the one line that says why; vendor as the line names the product
// ("Norton", "McAfee", "MES", "TrendMicro").
bool InternetDownloadPermitted(RunContext& rc, bool due, const std::string& vendor);
