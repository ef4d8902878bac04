// Conversions of zero-terminated texts between the program's 8-bit text
// (UTF-8) and UTF-16, in the counted-buffer form the windows' code uses.
#pragma once

// `count` holds on input the capacity of `out` (characters for AnsiToWide,
// bytes for WideToAnsi); with a null `out` only the needed size is computed.
// Returns, and stores back into `count`, the size produced including the
// terminator; 0 on failure (null text or count, or too small a buffer).
int AnsiToWide(const char* text, char16_t* out, int* count);
int WideToAnsi(const char16_t* text, char* out, int* count);

// Turns "A".."Z" into lower case in place; every other byte stays. Returns 0.
int LowerCaseAscii(char* text);
