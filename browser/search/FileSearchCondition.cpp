/*
 * Wraps the typed text in '*' so that it is found anywhere in a name: "Ab" becomes "*ab*".
 */
#include "browser/search/FileSearchCondition.h"

namespace FileSelCtrl {

FileSearchCondition NameSearchCondition(std::string_view text) {
    FileSearchCondition condition;
    condition.namePattern.reserve(text.size() + 2);
    condition.namePattern += '*';
    // Bytes outside A-Z, those of UTF-8 letters included, pass unchanged.
    for (const char c : text) condition.namePattern += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    condition.namePattern += '*';
    condition.allAttributes = 1;
    return condition;
}

}  // namespace FileSelCtrl
