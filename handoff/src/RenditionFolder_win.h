// The Windows rendition folder below a given local application data
// folder, for RenditionFolder and for the tests of what a profile moved
// elsewhere (a junction on the way) does to it.
#pragma once

#include <string>

#include "handoff/RenditionFolder.h"

namespace handoff {

// `localAppData`\xlsdemo, made when missing: `localAppData` (ANSI) opened
// as a real folder as named, else where its links and junctions lead,
// which is then checked the same way. Throws EFCreateError "Cannot create
// file <localAppData>\xlsdemo" when neither gives a folder.
TFolder RenditionFolderIn(const std::string& localAppData);

}  // namespace handoff
