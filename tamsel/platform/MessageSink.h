#pragma once

#include <string>
#include <vector>

// Receives the plain messages (one OK button) that the model layer shows: the application puts them in a
// message box, tests collect them. Used on the one GUI thread only.
class TMessageSink {
public:
    virtual ~TMessageSink() = default;
    virtual void ShowMessage(const std::string& text) = 0;
};

// Installs the sink that ShowMessage hands messages to and returns the one it replaces; the sink is not
// owned.
TMessageSink* SetMessageSink(TMessageSink* sink);

// Shows a plain message through the installed sink; with none installed the text goes to standard error.
void ShowMessage(const std::string& text);

// Collects every message shown while it lives, then puts the previous sink back.
class TMessageLog final : public TMessageSink {
public:
    TMessageLog();
    ~TMessageLog() override;
    TMessageLog(const TMessageLog&) = delete;
    TMessageLog& operator=(const TMessageLog&) = delete;

    void ShowMessage(const std::string& text) override;
    const std::vector<std::string>& Messages() const { return FMessages; }

private:
    TMessageSink* FPrevious;
    std::vector<std::string> FMessages;
};
