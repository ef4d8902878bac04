// Who decides, once a disk that stopped answering was asked again after all
// its pauses, whether it is asked again for another round or given up, and,
// once a read the drive holds has been waited for as long as those pauses,
// whether it is waited for on. The window puts the user in charge while a
// scan or a recovery runs (a question whose answer the reading thread waits
// for, reading nothing meanwhile); without anyone in charge, as in qvscan, a
// disk whose reads fail is given up, and a held read is waited for on.
#pragma once

#include <functional>

namespace disk_silence {

// True: another round of pauses, or the held read waited for on; false:
// the disk is given up. Called on the
// thread whose read met the silence; it may block until the user answers.
using Question = std::function<bool()>;

// The latest question added is the one asked; the one before it takes over
// when it goes. Removing a question waits for its calls under way.
class QuestionScope {
public:
    explicit QuestionScope(Question question);
    ~QuestionScope();
    QuestionScope(const QuestionScope&) = delete;
    QuestionScope& operator=(const QuestionScope&) = delete;

private:
    int key_;
};

// The answer of the latest question added; false without one.
bool AskWhetherToAskAgain();

// Whether anyone is in charge (a question was added).
bool HasQuestion();

}  // namespace disk_silence
