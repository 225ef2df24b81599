#pragma once

#include <stdexcept>
#include <string>

// A failure that the driver cannot repair. The code that meets it throws; the program's entry gives
// the terminal back, writes the message on standard error as it stands and ends with status -1.
class EFatal : public std::runtime_error {
public:
    explicit EFatal(const std::string& Message) : std::runtime_error(Message) {}
};
