#pragma once

#include <QByteArrayView>

#include <cstddef>
#include <cstdint>

namespace tessaly::fuzz {

// Takes the choices a fuzz target makes (sizes, modes) from the front of the input and leaves
// the rest as the data to read. Past the end every number reads as 0, so every input is usable.
class ByteReader {
public:
    ByteReader(const std::uint8_t *data, std::size_t size)
        : m_rest(reinterpret_cast<const char *>(data), qsizetype(size))
    {
    }

    quint8 u8()
    {
        if (m_rest.isEmpty())
            return 0;
        const auto v = static_cast<quint8>(m_rest.front());
        m_rest = m_rest.sliced(1);
        return v;
    }

    quint16 u16() { return quint16(u8() | (u8() << 8)); }

    QByteArrayView take(qsizetype n)
    {
        const QByteArrayView part = m_rest.first(qMin(n, m_rest.size()));
        m_rest = m_rest.sliced(part.size());
        return part;
    }

    QByteArrayView rest() const { return m_rest; }

private:
    QByteArrayView m_rest;
};

} // namespace tessaly::fuzz
