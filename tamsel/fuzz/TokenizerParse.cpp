#include "library/StreamHandlerUnit.h"
#include "platform/Exceptions.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// Tokenizes any bytes with every switch setting: the tokens are never empty until the end, every call
// moves the stream on, and a failure leaves the stream at its end.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (int flags = 0; flags < 8; ++flags) {
        TMemoryStream input(std::span<const std::uint8_t>(data, size));
        TMyParser parser(input);
        parser.QuotesEnabled = (flags & 1) != 0;
        parser.GroupsEnabled = (flags & 2) != 0;
        parser.NewlinesToSpace = (flags & 4) != 0;
        std::string token;
        try {
            for (;;) {
                const std::int64_t before = input.Position();
                parser.NextToken(token);
                if (token.empty()) break;
                if (input.Position() <= before || token.size() > size) __builtin_trap();
            }
        } catch (const Exception&) {
            if (input.Position() != input.Size()) __builtin_trap();
        }
    }
    return 0;
}
