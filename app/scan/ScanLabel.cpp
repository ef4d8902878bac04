/*
 * Composes the text that names a scan target and puts such a text into the language now in use.
 * ShownScanLabel gets only the finished string, not the row it came from, so it finds the
 * replaceable words by their place and the punctuation MakeScanLabel puts around them. A change to
 * that format must therefore be made in both. The words to look for come from the language files
 * and are kept between calls.
 */
#include "app/scan/ScanLabel.h"

#include "app/ResourceManager.h"
#include "app/settings/LanguageSettings.h"
#include "platform/os/CheckedFormat.h"
#include "platform/os/IniDocument.h"
#include "platform/os/Text.h"
#include "platform/os/TextFile.h"
#include "storage/collection/PartitionEntry.h"
#include "storage/volumes/FileSystemTable.h"

#include <filesystem>
#include <mutex>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kLostWordKey = "LostDesc";
constexpr const char* kWholeDiskKey = "WholeDiskDesc";
constexpr const char* kUnknownWordKey = "UnknownFileSystem";
constexpr const char* kUnknownWord = "UNKNOWN";

std::string CurrentUnknownWord() {
    std::string word = LoadLangString(kUnknownWordKey);
    return word.empty() ? std::string(kUnknownWord) : word;
}

// The lists are not parallel: a language file without a word adds nothing to that list, so equal
// indexes need not mean the same language.
struct LanguageWords {
    std::vector<std::string> lost, whole, unknown;
};

// The three words in every language file beside the one in use (English's
// unknown word also when its file is missing), read once per folder.
LanguageWords WordsOfAllLanguages() {
    // Guards the two statics below; the words are returned as a copy made under the lock, so a
    // later reload cannot change a caller's lists.
    static std::mutex mutex;
    static std::string readFrom;
    static LanguageWords words;
    const std::string current = ResourceManager::GetInstance()->LanguageFilePath();
    const std::string folder = current.empty() ? std::string() : std::filesystem::path(current).parent_path().string();
    std::lock_guard lock(mutex);
    // The unknown list gets an entry on each load, so finding it empty means nothing was loaded
    // yet.
    if (words.unknown.empty() || folder != readFrom) {
        readFrom = folder;
        words = LanguageWords{};
        words.unknown.push_back(kUnknownWord);
        for (const LanguageInfo& language : kLanguages) {
            if (folder.empty()) break;
            const auto content = platform::ReadTextFile(std::filesystem::path(folder) / language.fileName);
            if (!content) continue;
            const platform::IniDocument ini = platform::IniDocument::Parse(content->text);
            if (auto lost = ini.Get("string", kLostWordKey); lost && !lost->empty()) words.lost.push_back(*lost);
            if (auto whole = ini.Get("string", kWholeDiskKey); whole && !whole->empty()) words.whole.push_back(*whole);
            if (auto unknown = ini.Get("string", kUnknownWordKey); unknown && !unknown->empty())
                words.unknown.push_back(*unknown);
        }
    }
    return words;
}

}  // namespace

std::string ScanFileSystemName(FileSystemTypeCode type) {
    if (type == FsType::kUnallocated) return CurrentUnknownWord();
    const FileSystemDescriptor* d = FileSystemTable::Data(type);
    if (!d) return "";
    // The results have always spelt the unrecognised file system this way.
    if (std::string_view(d->id) == "unknown") return "UNKONWN";
    return d->NameOf(type);
}

std::string MakeScanLabel(const PartitionEntry& entry) {
    const std::string place = entry.IsMounted() ? entry.mountPath : std::string("*");
    return platform::CutUtf8(
        platform::FormatChecked("%s (%s:%s)", entry.label, place, ScanFileSystemName(entry.fileSystemType)), 259);
}

std::string ShownScanLabel(const std::string& label) {
    const LanguageWords words = WordsOfAllLanguages();
    std::string shown = label;
    // "<word>-<n> (": a lost partition's label.
    for (const std::string& word : words.lost) {
        if (!shown.starts_with(word + "-")) continue;
        // With the word "Lost", "Lost-12 (*:NTFS)" gives digits 5 and end 7; " (" stands at 7, so
        // "-12 (*:NTFS)" is kept behind the current word.
        std::size_t digits = word.size() + 1, end = digits;
        while (end < shown.size() && shown[end] >= '0' && shown[end] <= '9') ++end;
        // Without a digit, or with other text after the number, this is some other label that
        // merely begins alike, and the next word is tried.
        if (end == digits || shown.compare(end, 2, " (") != 0) continue;
        const std::string now = LoadLangString(kLostWordKey);
        if (!now.empty()) shown = now + shown.substr(word.size());
        // Stops after one replacement, since the new text could match another language's word in
        // turn.
        break;
    }
    // "<word> (": a disk without partitions, scanned whole.
    for (const std::string& word : words.whole) {
        if (!shown.starts_with(word + " (")) continue;
        const std::string now = LoadLangString(kWholeDiskKey);
        if (!now.empty()) shown = now + shown.substr(word.size());
        break;
    }
    // ":<word>)" at the end: the unknown file system.
    for (const std::string& word : words.unknown) {
        const std::string tail = ":" + word + ")";
        // The length is tested first because the unsigned subtraction would wrap for a label
        // shorter than the tail.
        if (shown.size() < tail.size() || shown.compare(shown.size() - tail.size(), tail.size(), tail) != 0) continue;
        shown = shown.substr(0, shown.size() - tail.size()) + ":" + CurrentUnknownWord() + ")";
        break;
    }
    return shown;
}
