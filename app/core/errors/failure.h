#pragma once
// The few kinds of failure the client tells apart. They are raised, never returned; the event
// log names each by its kind's short name.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vamu {

class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    // Short name of the failure's kind, as written to the event log.
    virtual std::string_view kind() const noexcept = 0;
};

// An I/O or network failure. `osCode` is the operating system's error code when one is known
// (a socket error on Windows, errno on Linux).
class IoError : public Failure {
public:
    explicit IoError(const std::string& message, std::optional<int> osCode = std::nullopt)
        : Failure(message), osCode_(osCode) {}
    std::string_view kind() const noexcept override { return "IoError"; }
    std::optional<int> osCode() const noexcept { return osCode_; }

private:
    std::optional<int> osCode_;
};

// A bounded wait ran out.
class TimeoutError : public Failure {
public:
    explicit TimeoutError(const std::string& message = "timed out") : Failure(message) {}
    std::string_view kind() const noexcept override { return "TimeoutError"; }
};

// Data that is not what was expected. The message may be empty.
class FormatError : public Failure {
public:
    explicit FormatError(const std::string& message = {}) : Failure(message) {}
    std::string_view kind() const noexcept override { return "FormatError"; }
};

// The service or the engine refused the request (HTTP 401 or 403).
class AccessDenied : public Failure {
public:
    explicit AccessDenied(const std::string& message = "access denied") : Failure(message) {}
    std::string_view kind() const noexcept override { return "AccessDenied"; }
};

// An operation cannot go on in the current state, with a message for people.
class StateError : public Failure {
public:
    explicit StateError(const std::string& message) : Failure(message) {}
    std::string_view kind() const noexcept override { return "StateError"; }
};

// The short kind name of any exception, for log lines.
inline std::string_view failureKind(const std::exception& e) noexcept {
    if (auto* f = dynamic_cast<const Failure*>(&e)) {
        return f->kind();
    }
    return "Error";
}

// The OS error code carried by a failure, if any.
inline std::optional<int> failureOsCode(const std::exception& e) noexcept {
    if (auto* f = dynamic_cast<const IoError*>(&e)) {
        return f->osCode();
    }
    return std::nullopt;
}

}  // namespace vamu
