// Hooks the signature carving into the engine once at start-up (and in
// tests): the extension-to-type look-up of directory-entry evidence, the
// known-signature test of the FAT32 start-cluster repair, the carved-file
// properties of the RAW descriptor, and the maker of the
// carved-file tree.
#pragma once

void RegisterCarving();

// Makes the signature search the RAW descriptor's deep search, so that a deep
// scan carves. Separate from RegisterCarving: with it a build has a deep pass,
// and the wizard then offers and starts one (the volume tiles lead to it).
void RegisterSignatureSearch();
