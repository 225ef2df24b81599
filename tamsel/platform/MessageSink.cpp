/*
 * One global sink pointer routes ShowMessage. Each TMessageLog installs itself when made and
 * restores its predecessor when destroyed, so logs must end in reverse order of creation.
 */
#include "platform/MessageSink.h"

#include <iostream>

namespace {
TMessageSink* GSink = nullptr;
}

TMessageSink* SetMessageSink(TMessageSink* sink) {
    TMessageSink* previous = GSink;
    GSink = sink;
    return previous;
}

void ShowMessage(const std::string& text) {
    if (GSink)
        GSink->ShowMessage(text);
    else
        std::cerr << text << '\n';
}

TMessageLog::TMessageLog() : FPrevious(SetMessageSink(this)) {}

TMessageLog::~TMessageLog() {
    SetMessageSink(FPrevious);
}

void TMessageLog::ShowMessage(const std::string& text) {
    FMessages.push_back(text);
}
