// Where the vendors' pages, listings, FTP folders and packages are fetched
// from. Each has a built-in default (the vendor's public host); the optional
// VendorSites.ini in the program folder replaces any of them, so that a
// closed network can serve vendor files from a mirror of its own.
#pragma once

#include <string>

#include "platform/context.h"
#include "platform/transfer.h"

enum class Site {
  kMsePage,
  kMsePackage64,
  kMsePackage32,
  kMcAfeeListing,
  kMcAfeeFtp,
  kMcAfeeOtherPage,
  kNortonDefinitionPage,
  kNortonDownloadPage,
  kNortonDefs,
  kNortonFtp,
  kTrendMicro,
  kAvgPage,
  kAvgXml,
};

// The file's name, beside LastAVDefUpd.ini, and its section.
constexpr const char* kVendorSitesFile = "VendorSites.ini";
constexpr const char* kVendorSitesSection = "Sites";

// The key that replaces a site in the file, e.g. "MSEPage".
const char* SiteKey(Site site);
// The built-in URL of a site.
const char* SiteDefault(Site site);

// The URL of a site for this run: the file's value or the default. Empty when
// the file gives a value that is not an http://, https:// or ftp:// URL; the
// site is then unreachable for the run (said once, when the file is read),
// and callers count it as a failed try without fetching anything.
std::string SiteUrl(RunContext& rc, Site site);
// Any other value of the file's section (e.g. a publisher name), one line of
// printable text; empty when absent or refused.
std::string SiteSetting(RunContext& rc, const std::string& key);

// "ftp://host[:port]/folder" as an FTP target with this file pattern. False
// for anything else.
bool FtpTargetFromUrl(const std::string& url, const std::string& pattern, FtpTarget* target);

// A name cut from a page or listing that is about to become a file name in
// the program folder or the last part of a URL: not empty, at most 260
// characters, no control characters, none of \ / : * ? " < > |, and not a
// dot name.
bool IsPlainFileName(const std::string& name);

// One try's page read or package download by its transport: the request
// object when requestObject, else the WinINet page read or URL-to-file.
bool ReadPageBy(RunContext& rc, bool requestObject, const std::string& operation, const std::string& url,
                std::string* page);
bool DownloadBy(RunContext& rc, bool requestObject, const std::string& operation, const std::string& url,
                const std::string& path);

// "ERR : <operation> - Failed to parse an internet file. <url>": the page or
// file came, but what the step looks for is not in it.
void LogParseFailure(RunContext& rc, const std::string& operation, const std::string& url);
// "ERR : <operation> - Refused <what> from <url> : <text>": a text cut from a
// page or listing that may not become a version, a name or a URL. The try
// then fails as when nothing was found.
void LogRefusedText(RunContext& rc, const std::string& operation, const std::string& what, const std::string& url,
                    const std::string& text);

// After a package came down from the internet: the time goes to the run
// gate's file under [LastInternetDownload] key, so the next runs keep to one
// download a day, and is logged. False when it could not be written (the
// writer says why).
bool RecordInternetDownload(RunContext& rc, const std::string& key);

// Removes a package that is not going to be run, so that no later run finds
// and runs it.
void DeleteUnrunPackage(RunContext& rc, const std::string& path);
