// Reads any bytes as a pak file of a mod folder, whole and as the launcher reads a file: the header, then the
// directory a piece at a time. Both must find the same, and nothing may be read outside the bytes.

#include "LauncherFormats.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace {

using namespace ostrel;

bool InPieces(QByteArrayView pak, QByteArrayView name) {
    const std::optional<PakDirectory> directory =
        PakDirectoryOf(pak.first(std::min(pak.size(), kPakHeaderSize)), pak.size());
    if (!directory) return false;
    for (qint64 at = directory->Offset, left = directory->Count; left > 0;) {
        const qint64 count = std::min<qint64>(left, 3);
        // copied, so that the sanitizer sees a read past the piece
        const QByteArray entries = pak.sliced(at, count * kPakEntrySize).toByteArray();
        if (PakEntriesHold(entries, pak.size(), name)) return true;
        at += count * kPakEntrySize;
        left -= count;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const QByteArray data(reinterpret_cast<const char*>(bytes), qsizetype(size));
    for (const QByteArrayView name : {QByteArrayView("autoexec.cfg"), QByteArrayView("progs.dat")})
        if (PakHolds(data, name) != InPieces(data, name)) __builtin_trap();
    return 0;
}
