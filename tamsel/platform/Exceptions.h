#pragma once

#include <exception>
#include <string>

// Failures of the texture tool are exceptions that carry the text shown to the user.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : FMessage(std::move(message)) {}
    const std::string& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FMessage.c_str(); }

private:
    std::string FMessage;
};

// Stream failures: "Stream read error", "Stream write error", and files that cannot be opened or created.
// For a file the words are followed by where and why (FileErrorDetail, the system's reason).
class EStreamError : public Exception {
    using Exception::Exception;
};
class EReadError : public EStreamError {
public:
    explicit EReadError(const std::string& detail = {}) : EStreamError("Stream read error" + detail) {}
};
class EWriteError : public EStreamError {
public:
    explicit EWriteError(const std::string& detail = {}) : EStreamError("Stream write error" + detail) {}
};
class EFOpenError : public EStreamError {
public:
    explicit EFOpenError(const std::string& fileName, const std::string& reason = {})
        : EStreamError("Cannot open file " + fileName + (reason.empty() ? "" : " : " + reason)) {}
};
class EFCreateError : public EStreamError {
public:
    explicit EFCreateError(const std::string& fileName, const std::string& reason = {})
        : EStreamError("Cannot create file " + fileName + (reason.empty() ? "" : " : " + reason)) {}
};

// Memory for a block of the given size could not be had.
class EOutOfMemory : public Exception {
public:
    EOutOfMemory() : Exception("Out of memory") {}
};

// A value outside its declared range.
class ERangeError : public Exception {
public:
    ERangeError() : Exception("Range check error") {}
};

// An arithmetic result that does not fit its type. The words may be followed by where it happened.
class EIntOverflow : public Exception {
public:
    explicit EIntOverflow(const std::string& detail = {}) : Exception("Integer overflow" + detail) {}
};

// An object assigned from one of a class it cannot take values from.
class EConvertError : public Exception {
    using Exception::Exception;
};

// An operation that a class does not support was called; callers test capabilities first.
class EAbstractError : public Exception {
public:
    EAbstractError() : Exception("Abstract Error") {}
};

// Graphic data that cannot be decoded.
class EInvalidGraphic : public Exception {
    using Exception::Exception;
};
