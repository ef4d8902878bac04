// Hooks the signature carving into the engine once at start-up (and in
// tests): the carved-file properties of the RAW descriptor. What a scan uses
// of the carving (the known-signature test of the FAT32 start-cluster repair,
// the maker of the carved-file tree, the extension-to-type look-up of
// directory-entry evidence) goes into each scan's context instead:
// MakeCarvingServices.
#pragma once

#include "engine/search/ScanContext.h"

void RegisterCarving();

// The carving's services for a scan's context.
CarvingServices MakeCarvingServices();

// Makes the signature search the RAW descriptor's deep search, so that a deep
// scan carves. Separate from RegisterCarving: with it a build has a deep pass,
// and the wizard then offers and starts one (the volume tiles lead to it).
void RegisterSignatureSearch();
