// Opens a web page of the program (help, home page) in the user's browser;
// when none can be started the user is told, with the address to open.
// Addresses other than web pages are never opened.
#pragma once

#include <string>

class QWidget;

// True when the page was handed to a browser.
bool OpenWebPageOrTell(QWidget* owner, const std::string& url);
