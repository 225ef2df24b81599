#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

// A sequence of bytes with a position. Read and Write move as far as they can and return how far that
// was; ReadBuffer and WriteBuffer insist on the whole count. Used on one thread.
class TStream {
public:
    virtual ~TStream() = default;
    TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;

    virtual std::size_t Read(void* buffer, std::size_t count) = 0;
    virtual std::size_t Write(const void* buffer, std::size_t count) = 0;
    // Returns the new position. A position past the end is allowed; reads there return nothing.
    virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;
    virtual std::int64_t Size();
    // Throws EWriteError when the stream cannot take that size.
    virtual void SetSize(std::int64_t newSize) = 0;

    std::int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(std::int64_t position) { Seek(position, TSeekOrigin::soBeginning); }

    // Throws EReadError ("Stream read error") when fewer than count bytes are left.
    void ReadBuffer(void* buffer, std::size_t count);
    // Throws EWriteError ("Stream write error") when not all bytes were taken.
    void WriteBuffer(const void* buffer, std::size_t count);
    // Copies count bytes from the source's position; count 0 copies the whole source from its start.
    // Returns the number of bytes copied; throws EReadError or EWriteError when they do not all pass.
    std::int64_t CopyFrom(TStream& source, std::int64_t count);

    // What follows the words of a read or write error of this stream: for a file, its name and the system's
    // reason for the last read or write that came up short (FileErrorDetail); nothing for memory.
    virtual std::string FailureDetail() const { return {}; }
};

// The system's text for an errno value ("No space left on device").
std::string SystemReason(int error);
// " : " and the file's name, " : " and the system's reason for error, or "unexpected end of file" for 0.
std::string FileErrorDetail(const std::string& fileName, int error);

// A block of bytes that memory streams share without copying it. Nobody changes it once it is made.
using TSharedBlock = std::shared_ptr<const std::uint8_t[]>;

// Reads count bytes from the stream's position into a new shared block, in as few reads as the stream
// allows. Throws EReadError when fewer bytes are left and EOutOfMemory when no block of that size can be had.
TSharedBlock ReadSharedBlock(TStream& stream, std::size_t count);

// A stream over a growable block of memory. It owns its bytes, or reads a window of a shared block: then
// the first change (Write, SetSize, Memory) gives it a copy of its own, so the shared block never changes
// and the other streams over it keep their bytes.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::span<const std::uint8_t> bytes) : FData(bytes.begin(), bytes.end()) {}
    // Reads the count bytes of the block from offset on, without copying them; they must lie in the block.
    TMemoryStream(TSharedBlock block, std::size_t offset, std::size_t count);

    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t Size() override { return static_cast<std::int64_t>(Bytes().size()); }
    void SetSize(std::int64_t newSize) override;

    // Empties the stream and moves to position 0.
    void Clear();
    // The bytes, for changing in place: a stream over a shared block takes its own copy first.
    std::uint8_t* Memory();
    // The bytes, for reading; valid until the stream is next changed.
    std::span<const std::uint8_t> Bytes() const {
        return FShared ? FWindow : std::span<const std::uint8_t>(FData);
    }
    // The stream reads a shared block (it has made no copy of its own).
    bool IsShared() const { return FShared != nullptr; }

private:
    // Gives a stream over a shared block a copy of its own. Throws EOutOfMemory.
    void Detach();

    std::vector<std::uint8_t> FData;
    TSharedBlock FShared;
    std::span<const std::uint8_t> FWindow; // inside FShared
    std::int64_t FPosition = 0;
};

enum class TFileMode {
    fmCreate,       // create or truncate, read and write
    fmOpenRead,     // existing file, read only
    fmOpenReadWrite // existing file, read and write
};

// A stream over an open file. Throws EFOpenError ("Cannot open file %s") or EFCreateError
// ("Cannot create file %s") when the file cannot be opened; an existing file that is no regular file (a
// folder, a named pipe, a device) is refused before anything waits on it. Small reads are served from a
// read-ahead buffer.
class TFileStream : public TStream {
public:
    TFileStream(const std::string& fileName, TFileMode mode);
    ~TFileStream() override;

    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t Size() override;
    void SetSize(std::int64_t newSize) override;
    std::string FailureDetail() const override { return FileErrorDetail(FFileName, FLastError); }

    const std::string& FileName() const { return FFileName; }

private:
    friend void SaveFileReplacing(const std::string&, const std::function<void(TStream&)>&);
    TFileStream(int handle, std::string fileName) : FHandle(handle), FFileName(std::move(fileName)) {}
    void DropReadAhead();

    int FHandle = -1;
    std::string FFileName;
    int FLastError = 0;                // errno of the last read or write that came up short, 0 at the end
    std::int64_t FSize = -1;           // known size, or -1; only this stream changes the file
    std::vector<std::uint8_t> FBuffer; // read-ahead bytes from FBufferStart
    std::int64_t FBufferStart = 0;
    std::size_t FBufferPos = 0;
};

// Writes a file through a temporary file beside it that replaces the target only when all was written: a
// failure leaves the old file as it was and removes the temporary one. The file keeps its owner, group and
// mode; one with other hard links, or one whose owner the user cannot give to a new file, is written over in
// place behind a synced backup instead (named in the error when a failure leaves it behind). The folder is
// synced after the rename. A target that is no regular file, whose mode lets nobody write it (whoever saves,
// root too) or that the user may not write fails with EFCreateError. A symbolic link is followed, also to a
// file not made yet, which is made where it leads, and the link stays; a link into a folder that does not
// exist fails naming where it leads. The stream handed to write, and every error, names fileName.
void SaveFileReplacing(const std::string& fileName, const std::function<void(TStream&)>& write);

// Buffered writer over a stream. Bytes go to the stream when the buffer is full and at FlushBuffer;
// the destructor flushes what is left but cannot report a failure, so writers call FlushBuffer at the end.
class TWriter {
public:
    TWriter(TStream& stream, std::size_t bufferSize);
    ~TWriter();
    TWriter(const TWriter&) = delete;
    TWriter& operator=(const TWriter&) = delete;

    // Throws EWriteError when the stream does not take the bytes.
    void Write(const void* buffer, std::size_t count);
    void FlushBuffer();

private:
    TStream& FStream;
    std::vector<std::uint8_t> FBuffer;
    std::size_t FCount = 0;
};

// Buffered reader over a stream. It reads ahead in blocks of the buffer size; its destructor moves the
// stream back by the bytes read ahead and not handed out, so the stream stands after the last byte consumed.
class TReader {
public:
    TReader(TStream& stream, std::size_t bufferSize);
    ~TReader();
    TReader(const TReader&) = delete;
    TReader& operator=(const TReader&) = delete;

    // Throws EReadError ("Stream read error") when the stream ends first.
    void Read(void* buffer, std::size_t count);

private:
    TStream& FStream;
    std::vector<std::uint8_t> FBuffer;
    std::size_t FPos = 0;
    std::size_t FEnd = 0;
};
