// Services the agent stops for a while (Trend Micro's, while its pattern file
// is copied in) are marked in LastAVDefUpd.ini, section [ServicesStopped],
// before they are stopped, and unmarked once the step has started them
// again. A run killed in between leaves the mark, and the next run's start
// starts what is still stopped: the product must not stay unprotected until
// someone notices.
#pragma once

#include <string>
#include <vector>

#include "platform/context.h"

constexpr const char* kServicesStoppedSection = "ServicesStopped";

// Marks the services (one write); false when the mark could not be written
// (logged by the writer).
bool MarkServicesStopped(RunContext& rc, const std::vector<std::string>& services);
// Takes their marks away (one write).
void UnmarkServicesStopped(RunContext& rc, const std::vector<std::string>& services);
// The marked services: those with a non-empty value in the first
// [ServicesStopped] section.
std::vector<std::string> MarkedServices(RunContext& rc);
// At the start of a run: starts every marked service that is stopped, logs
// each, and takes the marks away.
void RestartServicesLeftStopped(RunContext& rc);
