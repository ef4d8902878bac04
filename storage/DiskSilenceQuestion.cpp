/*
 * Keeps the process's questions in one map under one lock and asks the newest. A scope adds its
 * question under a rising key and takes it out when it ends; asking counts a call under way, and
 * the scope's end waits for that count to go.
 */
#include "storage/DiskSilenceQuestion.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>

namespace disk_silence {

namespace {

struct Questions {
    std::mutex lock;
    std::condition_variable callEnded;
    std::map<int, Question> byKey;  // the latest added has the highest key
    std::map<int, int> callsUnderWay;
    int nextKey = 1;
};

Questions& All() {
    static Questions questions;
    return questions;
}

}  // namespace

QuestionScope::QuestionScope(Question question) {
    Questions& all = All();
    std::lock_guard guard(all.lock);
    key_ = all.nextKey++;
    all.byKey[key_] = std::move(question);
}

QuestionScope::~QuestionScope() {
    Questions& all = All();
    std::unique_lock guard(all.lock);
    all.byKey.erase(key_);
    // The answer of a call under way still reaches its reader before what
    // the question refers to goes.
    all.callEnded.wait(guard, [&] { return all.callsUnderWay.count(key_) == 0; });
}

bool AskWhetherToAskAgain() {
    Questions& all = All();
    int key;
    Question question;
    {
        std::lock_guard guard(all.lock);
        if (all.byKey.empty()) return false;
        key = all.byKey.rbegin()->first;
        question = all.byKey.rbegin()->second;
        ++all.callsUnderWay[key];
    }
    // Asked without the lock, since it may block until a user answers and other scopes must still
    // come and go meanwhile. An empty question answers false.
    const bool again = question && question();
    {
        std::lock_guard guard(all.lock);
        // The entry goes at zero because the scope's destructor waits for its key to be absent.
        if (--all.callsUnderWay[key] == 0) all.callsUnderWay.erase(key);
    }
    all.callEnded.notify_all();
    return again;
}

bool HasQuestion() {
    Questions& all = All();
    std::lock_guard guard(all.lock);
    return !all.byKey.empty();
}

}  // namespace disk_silence
