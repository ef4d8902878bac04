// The wait tip as the pages ask for it: shown until the watched flag reads 0,
// with the search's own text (null key, modally), or a language text as it
// stands (number -1) or a language format text with the number (the waits of
// a scan's end: the main window's close button still works, see
// WaitInputGate, and the wait ends when the program closes).
#pragma once

#include <atomic>

class QWidget;

// Returns the tip's modal result (IDOK once the flag cleared).
int ShowWaitTip(QWidget* owner, const std::atomic<int>* watched, int number, const char* key);
