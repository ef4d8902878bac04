// Hooks the signature carving into the engine once at start-up (and in
// tests): the extension-to-type look-up of directory-entry evidence.
#pragma once

void RegisterCarving();
