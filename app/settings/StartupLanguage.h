// The language step of start-up: takes over the installer's choice on the
// first run, writes the language pair back to the settings, and points the
// resource manager at the language file and font face.
#pragma once

// Returns the language index in use.
int ApplyStartupLanguage();
