#pragma once

#include <QByteArrayView>

namespace tessaly::richtext {

// Splits RTF bytes into tokens. Every call consumes at least one byte until the end, numbers
// saturate instead of overflowing, and \binN takes at most the bytes that are left, so a damaged
// document costs no more than one pass over it.
class RtfLexer {
public:
    enum class Kind {
        End,
        GroupOpen,
        GroupClose,
        ControlWord,   // name in text, optional parameter
        ControlSymbol, // \ followed by one non-letter (not \'): symbol
        HexByte,       // \'hh: byte
        Text,          // a run of plain bytes (no braces, backslashes or line ends): text
        Binary,        // the data of \binN: text
    };

    struct Token {
        Kind kind = Kind::End;
        QByteArrayView text;
        int param = 0;
        bool hasParam = false;
        char symbol = 0;
        unsigned char byte = 0;
    };

    explicit RtfLexer(QByteArrayView input);

    Token next();
    // Consumes the next byte when it is c (a plain-text byte, not a brace or backslash).
    bool skipIf(char c)
    {
        if (m_pos < m_in.size() && m_in[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    qsizetype position() const { return m_pos; }

private:
    Token controlWord();

    QByteArrayView m_in;
    qsizetype m_pos = 0;
};

} // namespace tessaly::richtext
