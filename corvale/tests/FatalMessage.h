#pragma once

#include "Fatal.h"

#include <string>

// The message of the EFatal that Run throws, or "(no EFatal)".
template <class F> std::string FatalMessage(F Run) {
    try {
        Run();
    } catch (const EFatal& e) {
        return e.what();
    }
    return "(no EFatal)";
}
