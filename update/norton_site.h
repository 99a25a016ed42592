// Norton in site mode: the newest definition and the package from the
// vendor's pages or FTP folder, and the size check of the package.
#pragma once

#include <string>

#include "platform/context.h"

// The newest definition date as "yyyy-mm-dd" (request object, WinINet, FTP
// as the retry order says); the file name it came from stays in RemoteFileName.
bool fncNortonDefinition(RunContext& rc, std::string* version);
// The package for this computer into the program folder as
// NortonDefinition.exe. Over HTTP the package link and the download page are
// kept in NortonPackageUrl and NortonDownloadPage; over FTP both are empty.
bool fncNortonDownload(RunContext& rc);
// The size check of the downloaded package against the size the page shows in
// the package's row: sets incompleteDownload; true when the page gave a size
// to compare with.
bool fncGetNortonDefSize(RunContext& rc, const std::string& packageUrl, const std::string& page);
