#include "platform/Streams.h"

#include "platform/Exceptions.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>
#include <new>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

std::int64_t TStream::Size() {
    const std::int64_t pos = Seek(0, TSeekOrigin::soCurrent);
    const std::int64_t size = Seek(0, TSeekOrigin::soEnd);
    Seek(pos, TSeekOrigin::soBeginning);
    return size;
}

void TStream::ReadBuffer(void* buffer, std::size_t count) {
    if (count != 0 && Read(buffer, count) != count) throw EReadError(FailureDetail());
}

void TStream::WriteBuffer(const void* buffer, std::size_t count) {
    if (count != 0 && Write(buffer, count) != count) throw EWriteError(FailureDetail());
}

std::string SystemReason(int error) {
    return std::error_code(error, std::generic_category()).message();
}

std::string FileErrorDetail(const std::string& fileName, int error) {
    return " : " + fileName + " : " + (error != 0 ? SystemReason(error) : "unexpected end of file");
}

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    if (count < 0) throw EReadError();
    std::vector<std::uint8_t> block(static_cast<std::size_t>(std::min<std::int64_t>(count, 65536)));
    for (std::int64_t left = count; left > 0;) {
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(left, std::ssize(block)));
        source.ReadBuffer(block.data(), n);
        WriteBuffer(block.data(), n);
        left -= static_cast<std::int64_t>(n);
    }
    return count;
}

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

// The mapping of the last large block released, kept for the next one: opening a library again after
// closing one then reuses pages in hand instead of faulting in fresh ones. At most one is kept. (Giving its
// pages back lazily with MADV_FREE split the huge pages and cost more than the faults it saved.)
struct TSpareMapping {
    std::mutex Lock;
    std::uint8_t* Bytes = nullptr;
    std::size_t Length = 0;
} Spare;

void ReleaseMapping(std::uint8_t* bytes, std::size_t length) {
    std::uint8_t* dropped = bytes;
    std::size_t droppedLength = length;
    {
        const std::lock_guard<std::mutex> hold(Spare.Lock);
        std::swap(dropped, Spare.Bytes);
        std::swap(droppedLength, Spare.Length);
    }
    if (dropped) ::munmap(dropped, droppedLength);
}

// The spare mapping when it fits length without wasting more than half of it, else none.
std::uint8_t* TakeSpareMapping(std::size_t length, std::size_t& spareLength) {
    const std::lock_guard<std::mutex> hold(Spare.Lock);
    if (!Spare.Bytes || Spare.Length < length || Spare.Length / 2 > length) return nullptr;
    spareLength = std::exchange(Spare.Length, 0);
    return std::exchange(Spare.Bytes, nullptr);
}

// A large block on its own 2 MB-aligned mapping, marked for huge pages before it is touched: first touches of
// fresh memory cost one fault per 2 MB instead of one per 4 KB. Empty when the mapping cannot be had.
std::shared_ptr<std::uint8_t[]> MapLargeBlock(std::size_t count) {
    if (count < kHugePage || count > std::numeric_limits<std::size_t>::max() - 2 * kHugePage) return {};
    std::size_t length = (count + kHugePage - 1) & ~(kHugePage - 1);
    std::size_t spareLength = 0;
    std::uint8_t* bytes = TakeSpareMapping(length, spareLength);
    if (bytes) {
        length = spareLength;
    } else {
        const std::size_t reserved = length + kHugePage;
        void* raw = ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED) return {};
        const auto start = reinterpret_cast<std::uintptr_t>(raw);
        const std::uintptr_t aligned = (start + kHugePage - 1) & ~std::uintptr_t{kHugePage - 1};
        if (aligned > start) ::munmap(raw, aligned - start);
        bytes = static_cast<std::uint8_t*>(raw) + (aligned - start);
        if (const std::size_t tail = start + reserved - (aligned + length); tail != 0)
            ::munmap(bytes + length, tail);
        ::madvise(bytes, length, MADV_HUGEPAGE); // a kernel without huge pages still gives a usable mapping
    }
    try {
        return std::shared_ptr<std::uint8_t[]>(bytes,
                                               [length](std::uint8_t* p) { ReleaseMapping(p, length); });
    } catch (...) {
        ::munmap(bytes, length);
        throw;
    }
}

} // namespace

TSharedBlock ReadSharedBlock(TStream& stream, std::size_t count) {
    std::shared_ptr<std::uint8_t[]> block;
    try {
        block = MapLargeBlock(count);
        // not value-initialised: the read fills every byte
        if (!block) block.reset(new std::uint8_t[count ? count : 1]);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
    stream.ReadBuffer(block.get(), count);
    return block;
}

TMemoryStream::TMemoryStream(TSharedBlock block, std::size_t offset, std::size_t count)
    : FShared(std::move(block)), FWindow(FShared.get() + offset, count) {}

void TMemoryStream::Detach() {
    if (!FShared) return;
    try {
        FData.assign(FWindow.begin(), FWindow.end());
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
    FShared.reset();
    FWindow = {};
}

std::uint8_t* TMemoryStream::Memory() {
    Detach();
    return FData.data();
}

std::size_t TMemoryStream::Read(void* buffer, std::size_t count) {
    const std::span<const std::uint8_t> bytes = Bytes();
    const auto size = static_cast<std::int64_t>(bytes.size());
    if (FPosition < 0 || FPosition >= size || count == 0) return 0;
    const std::size_t n = std::min(count, static_cast<std::size_t>(size - FPosition));
    std::memcpy(buffer, bytes.data() + FPosition, n);
    FPosition += static_cast<std::int64_t>(n);
    return n;
}

std::size_t TMemoryStream::Write(const void* buffer, std::size_t count) {
    if (FPosition < 0 || count == 0) return 0;
    try {
        Detach();
    } catch (const EOutOfMemory&) {
        return 0;
    }
    if (count > FData.max_size() || static_cast<std::uint64_t>(FPosition) > FData.max_size() - count)
        return 0;
    const auto end = static_cast<std::size_t>(FPosition) + count;
    try {
        if (end > FData.size()) FData.resize(end);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    std::memcpy(FData.data() + FPosition, buffer, count);
    FPosition = static_cast<std::int64_t>(end);
    return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    std::int64_t base = 0;
    if (origin == TSeekOrigin::soCurrent) base = FPosition;
    if (origin == TSeekOrigin::soEnd) base = static_cast<std::int64_t>(Bytes().size());
    std::int64_t target;
    if (__builtin_add_overflow(base, offset, &target) || target < 0) throw EStreamError("Stream seek error");
    FPosition = target;
    return FPosition;
}

void TMemoryStream::SetSize(std::int64_t newSize) {
    if (newSize < 0 || static_cast<std::uint64_t>(newSize) > FData.max_size()) throw EWriteError();
    if (FShared && static_cast<std::uint64_t>(newSize) <= FWindow.size()) {
        // a shorter window needs no copy
        FWindow = FWindow.first(static_cast<std::size_t>(newSize));
        if (FPosition > newSize) FPosition = newSize;
        return;
    }
    try {
        Detach();
        FData.resize(static_cast<std::size_t>(newSize));
    } catch (const std::bad_alloc&) {
        throw EWriteError();
    } catch (const EOutOfMemory&) {
        throw EWriteError();
    }
    if (FPosition > newSize) FPosition = newSize;
}

void TMemoryStream::Clear() {
    FShared.reset();
    FWindow = {};
    FData.clear();
    FData.shrink_to_fit();
    FPosition = 0;
}

namespace {

constexpr std::size_t kReadAhead = 4096;

} // namespace

TFileStream::TFileStream(const std::string& fileName, TFileMode mode) : FFileName(fileName) {
    switch (mode) {
    case TFileMode::fmCreate:
        FHandle = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (FHandle < 0) throw EFCreateError(fileName, SystemReason(errno));
        break;
    case TFileMode::fmOpenRead:
    case TFileMode::fmOpenReadWrite: {
        // Not blocking: opening a named pipe would wait for a writer, and it is refused below anyway.
        FHandle = ::open(fileName.c_str(), (mode == TFileMode::fmOpenRead ? O_RDONLY : O_RDWR) | O_CLOEXEC |
                                               O_NOCTTY | O_NONBLOCK);
        if (FHandle < 0) throw EFOpenError(fileName, SystemReason(errno));
        struct stat st {};
        const bool known = ::fstat(FHandle, &st) == 0;
        const int error = errno;
        if (!known || !S_ISREG(st.st_mode)) {
            ::close(FHandle);
            FHandle = -1;
            if (!known) throw EFOpenError(fileName, SystemReason(error));
            throw EFOpenError(fileName, S_ISDIR(st.st_mode) ? SystemReason(EISDIR) : "not a regular file");
        }
        const int flags = ::fcntl(FHandle, F_GETFL);
        if (flags >= 0) ::fcntl(FHandle, F_SETFL, flags & ~O_NONBLOCK);
        break;
    }
    }
}

TFileStream::~TFileStream() {
    if (FHandle >= 0) ::close(FHandle);
}

void TFileStream::DropReadAhead() {
    if (FBufferPos < FBuffer.size())
        ::lseek(FHandle, FBufferStart + static_cast<off_t>(FBufferPos), SEEK_SET);
    FBuffer.clear();
    FBufferPos = 0;
}

std::size_t TFileStream::Read(void* buffer, std::size_t count) {
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    FLastError = 0;
    while (done < count) {
        if (FBufferPos < FBuffer.size()) {
            const std::size_t n = std::min(count - done, FBuffer.size() - FBufferPos);
            std::memcpy(out + done, FBuffer.data() + FBufferPos, n);
            FBufferPos += n;
            done += n;
            continue;
        }
        const off_t here = ::lseek(FHandle, 0, SEEK_CUR);
        if (here < 0) {
            FLastError = errno;
            break;
        }
        if (count - done >= kReadAhead) {
            FBuffer.clear();
            FBufferPos = 0;
            const ssize_t n = ::read(FHandle, out + done, count - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) FLastError = errno;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
            continue;
        }
        FBuffer.resize(kReadAhead);
        ssize_t n;
        do {
            n = ::read(FHandle, FBuffer.data(), kReadAhead);
        } while (n < 0 && errno == EINTR);
        if (n < 0) FLastError = errno;
        FBuffer.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        FBufferStart = here;
        FBufferPos = 0;
        if (n <= 0) break;
    }
    return done;
}

std::size_t TFileStream::Write(const void* buffer, std::size_t count) {
    DropReadAhead();
    FSize = -1;
    FLastError = 0;
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(FHandle, in + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // a write that takes nothing has no errno of its own
            FLastError = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    if (!FBuffer.empty() && origin != TSeekOrigin::soEnd) {
        // Moves inside the read-ahead bytes keep them: the tokenizer steps back one byte per token.
        const std::int64_t here = FBufferStart + static_cast<std::int64_t>(FBufferPos);
        std::int64_t target;
        if (origin == TSeekOrigin::soBeginning)
            target = offset;
        else if (__builtin_add_overflow(here, offset, &target))
            throw EStreamError("Stream seek error");
        if (target >= FBufferStart && target <= FBufferStart + std::ssize(FBuffer)) {
            FBufferPos = static_cast<std::size_t>(target - FBufferStart);
            return target;
        }
        origin = TSeekOrigin::soBeginning;
        offset = target;
    }
    DropReadAhead();
    const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                       : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                          : SEEK_END;
    const off_t result = ::lseek(FHandle, static_cast<off_t>(offset), whence);
    if (result < 0) throw EStreamError("Stream seek error");
    return result;
}

std::int64_t TFileStream::Size() {
    if (FSize < 0) {
        struct stat st {};
        if (fstat(FHandle, &st) != 0) return 0;
        FSize = st.st_size;
    }
    return FSize;
}

void TFileStream::SetSize(std::int64_t newSize) {
    DropReadAhead();
    FSize = -1;
    if (newSize < 0) throw EWriteError(FileErrorDetail(FFileName, EINVAL));
    if (::ftruncate(FHandle, static_cast<off_t>(newSize)) != 0)
        throw EWriteError(FileErrorDetail(FFileName, errno));
}

namespace {

// An open file descriptor, closed when it goes.
struct TCloseFile {
    int Handle;
    explicit TCloseFile(int handle) : Handle(handle) {}
    TCloseFile(const TCloseFile&) = delete;
    TCloseFile& operator=(const TCloseFile&) = delete;
    ~TCloseFile() {
        if (Handle >= 0) ::close(Handle);
    }
    // Closes it now; 0, or the errno of the close.
    int Close() {
        const int result = ::close(std::exchange(Handle, -1));
        return result == 0 ? 0 : errno;
    }
};

void SyncDirectory(const std::filesystem::path& dir) {
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Copies the whole of from (from its start) over to from its start, leaves to exactly as long and syncs it.
// Returns 0, or the errno of the step that failed.
int CopyWhole(int from, int to) {
    std::vector<std::uint8_t> block(65536);
    off_t done = 0;
    for (;;) {
        const ssize_t got = ::pread(from, block.data(), block.size(), done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) break;
        for (ssize_t put = 0; put < got;) {
            const ssize_t n =
                ::pwrite(to, block.data() + put, static_cast<std::size_t>(got - put), done + put);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return n < 0 ? errno : EIO;
            put += n;
        }
        done += got;
    }
    if (::ftruncate(to, done) != 0 || ::fsync(to) != 0) return errno;
    return 0;
}

// Writes the new contents (the whole of fresh) into the target itself, so that its other names see them and
// its owner, group and mode stay. The old contents are first copied to a synced backup beside it, which goes
// once the new contents are synced; when they cannot be written the old ones are put back, and when even that
// fails the backup stays and the error names it.
void RewriteInPlace(const std::string& fileName, const std::filesystem::path& target, const struct stat& old,
                    int fresh) {
    const TCloseFile file{::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)};
    if (file.Handle < 0) throw EFCreateError(fileName, SystemReason(errno));
    struct stat now {};
    if (::fstat(file.Handle, &now) != 0) throw EFCreateError(fileName, SystemReason(errno));
    if (now.st_dev != old.st_dev || now.st_ino != old.st_ino || !S_ISREG(now.st_mode))
        throw EFCreateError(fileName, "replaced by another file while it was saved");

    std::string backup = (target.parent_path() / ("." + target.filename().string() + ".old.XXXXXX")).string();
    const TCloseFile kept{::mkstemp(backup.data())};
    if (kept.Handle < 0) throw EFCreateError(fileName, SystemReason(errno));
    if (const int error = CopyWhole(file.Handle, kept.Handle); error != 0) {
        ::unlink(backup.c_str());
        throw EWriteError(FileErrorDetail(fileName, error));
    }
    SyncDirectory(target.parent_path());

    const int error = CopyWhole(fresh, file.Handle);
    if (error != 0) {
        if (CopyWhole(kept.Handle, file.Handle) != 0)
            throw EWriteError(FileErrorDetail(fileName, error) + " : its old contents are kept in " + backup);
        ::unlink(backup.c_str());
        throw EWriteError(FileErrorDetail(fileName, error));
    }
    ::unlink(backup.c_str());
    SyncDirectory(target.parent_path());
}

// The file a name stands for once its symbolic links are followed, whether or not that file exists yet: a
// link to nothing stands for the file it would make.
std::filesystem::path FollowLinks(const std::string& fileName) {
    namespace fs = std::filesystem;
    fs::path path = fileName;
    // the kernel's own limit on links followed in one name
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(path, ec))) return path;
        const fs::path next = fs::read_symlink(path, ec);
        if (ec) throw EFCreateError(fileName, SystemReason(ec.value()));
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    throw EFCreateError(fileName, SystemReason(ELOOP));
}

} // namespace

void SaveFileReplacing(const std::string& fileName, const std::function<void(TStream&)>& write) {
    const std::filesystem::path target = FollowLinks(fileName);
    const bool followed = target != std::filesystem::path(fileName);
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode)) throw EFCreateError(fileName, SystemReason(EISDIR));
    if (exists && !S_ISREG(old.st_mode)) throw EFCreateError(fileName, "not a regular file");
    // A file whose mode lets nobody write it stays as it is, whoever saves it: root too.
    if (exists && (old.st_mode & 0222) == 0) throw EFCreateError(fileName, SystemReason(EACCES));
    if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        throw EFCreateError(fileName, SystemReason(errno));

    std::string temporary = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0 && followed)
        throw EFCreateError(fileName, "its target " + target.string() + " : " + SystemReason(errno));
    if (fd < 0) throw EFCreateError(fileName, SystemReason(errno));
    TCloseFile fresh{fd};
    try {
        {
            TFileStream stream(fd, fileName);
            try {
                write(stream);
                stream.DropReadAhead();
            } catch (...) {
                stream.FHandle = -1;
                throw;
            }
            stream.FHandle = -1;
        }
        // A file with other names would lose them to a new file, and one whose owner this user cannot give
        // to a new file would change hands: both are written over in place instead.
        bool inPlace = exists && old.st_nlink > 1;
        if (exists && !inPlace) {
            struct stat made {};
            if (::fstat(fd, &made) != 0) throw EWriteError(FileErrorDetail(fileName, errno));
            inPlace = (made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
                      ::fchown(fd, old.st_uid, old.st_gid) != 0;
        }
        if (inPlace) {
            RewriteInPlace(fileName, target, old, fd);
            ::unlink(temporary.c_str());
            return;
        }
        mode_t mode;
        if (exists) {
            mode = old.st_mode & 07777;
        } else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            mode = 0666 & ~mask;
        }
        // After the owner, which clears the set-id bits; synced before it takes the old file's name, so that
        // a crash leaves the old contents or the new.
        if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) throw EWriteError(FileErrorDetail(fileName, errno));
        if (const int error = fresh.Close(); error != 0) throw EWriteError(FileErrorDetail(fileName, error));
        if (::rename(temporary.c_str(), target.c_str()) != 0)
            throw EFCreateError(fileName, SystemReason(errno));
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    SyncDirectory(target.parent_path());
}

TWriter::TWriter(TStream& stream, std::size_t bufferSize)
    : FStream(stream), FBuffer(bufferSize ? bufferSize : 1) {}

TWriter::~TWriter() {
    try {
        FlushBuffer();
    } catch (...) {
        // Only reached when the writer's user failed before flushing; that failure is on its way.
    }
}

void TWriter::Write(const void* buffer, std::size_t count) {
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    while (count > 0) {
        if (FCount == FBuffer.size()) FlushBuffer();
        const std::size_t n = std::min(count, FBuffer.size() - FCount);
        std::memcpy(FBuffer.data() + FCount, in, n);
        FCount += n;
        in += n;
        count -= n;
    }
}

void TWriter::FlushBuffer() {
    const std::size_t n = FCount;
    FCount = 0;
    FStream.WriteBuffer(FBuffer.data(), n);
}

TReader::TReader(TStream& stream, std::size_t bufferSize)
    : FStream(stream), FBuffer(bufferSize ? bufferSize : 1) {}

TReader::~TReader() {
    if (FPos < FEnd) {
        try {
            FStream.Seek(-static_cast<std::int64_t>(FEnd - FPos), TSeekOrigin::soCurrent);
        } catch (...) {
            // A stream that read forward can always move back; nothing to report from a destructor.
        }
    }
}

void TReader::Read(void* buffer, std::size_t count) {
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (count > 0) {
        if (FPos == FEnd) {
            FPos = 0;
            FEnd = FStream.Read(FBuffer.data(), FBuffer.size());
            if (FEnd == 0) throw EReadError(FStream.FailureDetail());
        }
        const std::size_t n = std::min(count, FEnd - FPos);
        std::memcpy(out, FBuffer.data() + FPos, n);
        FPos += n;
        out += n;
        count -= n;
    }
}
