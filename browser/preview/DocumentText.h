// The text the preview dialog shows for a document whose bytes are not text:
// a PDF file, or an Office Open XML document (Word, Excel, PowerPoint) which
// is a ZIP archive of XML parts. Its words are read from the temporary copy;
// every other file is shown as it is.
#pragma once

#include <optional>
#include <string>

namespace FileSelCtrl {

// What the text view shows of the file at `path`: nothing for a file of no
// such kind; the document's words; or an empty text for a document of such a
// kind whose words could not be read (compressed in a way not read here,
// encrypted, damaged), which is then not to be shown as text at all.
std::optional<std::string> DocumentWords(const std::string& path);

// A text written to a fresh private temporary file for the text view to
// read, removed with this object. Path() is empty when it could not be made.
class WordsFile {
public:
    explicit WordsFile(const std::string& text);
    ~WordsFile();
    WordsFile(const WordsFile&) = delete;
    WordsFile& operator=(const WordsFile&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace FileSelCtrl
