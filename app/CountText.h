// Texts that hold a count: the language file gives each such text twice, its
// key for the many and the key with "One" added for the one ("1 file",
// "1 Datei"), and the language in use says which of the two a count takes.
#pragma once

#include <string>

// True when `count` takes the language's singular form: one in English,
// German, Spanish and Portuguese, zero and one in French, never in Japanese,
// whose nouns do not change.
bool TakesSingular(int languageIndex, long long count);

// The language text for `count`: `key` + "One" where the language in use
// puts the count in the singular, `key` otherwise (also when the file lacks
// the singular key).
std::string LoadCountString(const char* key, long long count);

// LoadCountString's text with the count filled in (its one conversion).
std::string FormatCount(const char* key, long long count);
