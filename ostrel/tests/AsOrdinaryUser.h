#pragma once
// Runs the current test again as an ordinary user, for checks that root would pass whatever the code does.

#include <string>

namespace ostrel::test {

enum class AsUser { RunHere, Checked, Unavailable };
// Not root: RunHere, the test runs its checks itself. Root: the test program runs the current test again as
// the user nobody (with the environment as it stands, so a variable can hand it a path) and the outcome is
// checked here (Checked), or why it cannot be run is set (Unavailable).
AsUser RunAsOrdinaryUser(std::string& why);

} // namespace ostrel::test
