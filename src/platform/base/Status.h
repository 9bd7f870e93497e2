#pragma once

#include <QString>

#include <optional>
#include <utility>

namespace tessaly {

// Outcome of a platform operation: success, or the failure's own text (with the file path where
// one is involved). Platform code returns these; the system layer decides which box shows them.
class [[nodiscard]] Status {
public:
    // What kind of failure it is, where a caller acts on it rather than only showing its text.
    enum class Kind {
        Other,
        Conflict, // another writer changed or deleted the row since it was read
        InUse,    // others use what must be had alone; the text names them
        Aborted,  // refused and explained already (see aborted())
    };

    Status() = default;
    static Status failure(QString text, Kind kind = Kind::Other)
    {
        Status s(std::move(text));
        s.m_kind = kind;
        return s;
    }
    // A refusal that has already been explained to the user (or needs no words): the operation
    // stopped, and the caller shows nothing more.
    static Status aborted()
    {
        Status s{QString()};
        s.m_kind = Kind::Aborted;
        return s;
    }

    bool ok() const { return !m_error.has_value(); }
    Kind kind() const { return m_kind; }
    bool isAborted() const { return m_kind == Kind::Aborted; }
    explicit operator bool() const { return ok(); }
    const QString &error() const
    {
        static const QString none;
        return m_error ? *m_error : none;
    }

private:
    explicit Status(QString text) : m_error(std::move(text)) {}
    std::optional<QString> m_error;
    Kind m_kind = Kind::Other;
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
