// McAfee's site discovery: the cuts of its listing and of the other site's
// page, plain functions of the text.
#pragma once

#include <string>

#include "platform/context.h"

// The package named by the last "xdat.exe" (case-sensitive) of a listing:
// the file-name characters that end there. False when the text has none.
bool McAfeeListingPackage(const std::string& page, std::string* name);
// "<digits>xdat.exe", the suffix in any case (FTP names come upper-cased).
bool IsMcAfeeListingName(const std::string& name);
// The other site's page: the name that follows the first "<listingUrl>/"
// (case-insensitive), up to the first character that cannot be in a name.
// False when the page does not link into the listing.
bool McAfeeOtherPagePackage(const std::string& page, const std::string& listingUrl, std::string* name);
// "sdat<digits>.exe", in any case.
bool IsMcAfeeSuperdatName(const std::string& name);
// The DAT number of a package name of either form: all its digits; empty for
// a name of neither form.
std::string McAfeeVersionFromName(const std::string& name);

// Newest DAT number into GatewayIndex.McAfeeDefVersion: FTP folder, then the
// listing, then the other site's page.
bool fncMcAfeeDefinition(RunContext& rc);
// The newest package into the program folder as "McAfeeDefinition.exe".
bool fncMcAfeeDownload(RunContext& rc);
