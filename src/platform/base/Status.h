#pragma once

#include <QString>

#include <optional>
#include <utility>

namespace tessaly {

// Outcome of a platform operation: success, or the failure's own text (with the file path where
// one is involved). Platform code returns these; the system layer decides which box shows them.
class [[nodiscard]] Status {
public:
    Status() = default;
    static Status failure(QString text) { return Status(std::move(text)); }
    // A refusal that has already been explained to the user (or needs no words): the operation
    // stopped, and the caller shows nothing more.
    static Status aborted()
    {
        Status s{QString()};
        s.m_aborted = true;
        return s;
    }

    bool ok() const { return !m_error.has_value(); }
    bool isAborted() const { return m_aborted; }
    explicit operator bool() const { return ok(); }
    const QString &error() const
    {
        static const QString none;
        return m_error ? *m_error : none;
    }

private:
    explicit Status(QString text) : m_error(std::move(text)) {}
    std::optional<QString> m_error;
    bool m_aborted = false;
};

// A value or the failure's text.
template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : m_value(std::move(value)) {}
    Result(Status failure) : m_status(std::move(failure)) {}

    bool ok() const { return m_status.ok(); }
    explicit operator bool() const { return ok(); }
    const QString &error() const { return m_status.error(); }
    Status status() const { return m_status; }

    const T &value() const & { return *m_value; }
    T &value() & { return *m_value; }
    T &&value() && { return std::move(*m_value); }
    const T &operator*() const & { return *m_value; }
    const T *operator->() const { return &*m_value; }
    T valueOr(T fallback) const { return m_value ? *m_value : std::move(fallback); }

private:
    std::optional<T> m_value;
    Status m_status;
};

} // namespace tessaly
