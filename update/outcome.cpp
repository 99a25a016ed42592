/*
 * Turns the per-product flags in rc.Outcomes into sentences appended to rc.StatusDescription. It
 * also holds three small helpers of the update steps: the status digit, the no-newest-version line
 * and the internet-download gate. Each product's sentence goes by precedence: an incomplete
 * download first, then a gateway package over an internet one, then a live update over already
 * updated, otherwise none.
 */
#include "update/outcome.h"

#include <string>

#include "platform/log.h"

namespace {

// A live update outranks already updated; with neither flag the result is empty and the product
// adds nothing.
std::string LiveUpdateSentence(const ProductOutcome& o, const std::string& name) {
  if (o.liveUpdateRan) return "Executed " + name + " LiveUpdate Exe.";
  if (o.alreadyUpdated) return name + " Definition Already Updated.";
  return {};
}

// With both download flags set only the gateway sentence is written; internetPackageSize goes into
// the brackets as it stands.
std::string PackageSentence(const ProductOutcome& o, const std::string& name) {
  if (o.gatewayPackageDownloaded) return name + " Exe Downloaded from Gateway.";
  if (o.internetPackageDownloaded) {
    return name + " Exe Downloaded from Internet[" + o.internetPackageSize + "].";
  }
  return LiveUpdateSentence(o, name);
}

// incompleteDownload changes the sentence only beside a download flag; set alone it falls through
// to PackageSentence as if it were unset.
std::string NortonSentence(const ProductOutcome& o) {
  if (o.incompleteDownload && o.gatewayPackageDownloaded) {
    return "Norton Exe Downloaded from Gateway. Incomplete Download.";
  }
  if (o.incompleteDownload && !o.gatewayPackageDownloaded && o.internetPackageDownloaded) {
    return "Norton Exe Downloaded from Internet[" + o.internetPackageSize + "]. Incomplete Download.";
  }
  return PackageSentence(o, "Norton");
}

template <class Build>
void Append(std::string& description, Build&& build) {
  try {
    description += build();
  } catch (...) {
    // A sentence that cannot be built is left out; the next product goes on.
  }
}

}  // namespace

// Sentences follow straight on the existing text and on each other with no blank between, in the
// order of these calls.
void UpdateOutcomeText(RunContext& rc) {
  const OutcomeFlags& f = rc.Outcomes;
  std::string& d = rc.StatusDescription;
  Append(d, [&] { return NortonSentence(f.norton); });
  Append(d, [&] { return PackageSentence(f.mcafee, "McAfee"); });
  Append(d, [&] { return PackageSentence(f.trendMicro, "TrendMicro"); });
  Append(d, [&] { return LiveUpdateSentence(f.vipre, "Vipre"); });
  Append(d, [&] { return LiveUpdateSentence(f.avg, "AVG"); });
}

const char* UpdateStatusDigit(bool updateBranchTaken) { return updateBranchTaken ? "1" : "0"; }

void LogNoNewestVersion(RunContext& rc, const std::string& product) {
  WriteLog(rc, "MSG : No newest " + product + " Definition to compare with; Definition not updated");
}

bool InternetDownloadPermitted(RunContext& rc, bool due, const std::string& vendor) {
  if (due) return true;
  // A forced run skips the run gate, which is what makes a download due:
  // nothing was downloaded, so the 24-hour line would not be true.
  if (rc.ForcedRun) {
    WriteLog(rc, "MSG : " + vendor +
                     " Definition is not downloaded from the internet in a forced run. So skipping Intelligent update");
  } else {
    WriteLog(rc, "MSG : " + vendor + " Definition is already downloaded in last 24 hrs. So skipping Intelligent update");
  }
  return false;
}
