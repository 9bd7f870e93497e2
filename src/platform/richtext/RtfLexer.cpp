/*
 * Turns RTF bytes into tokens on demand. next() looks at the byte at m_pos and returns braces,
 * \'hh bytes, control symbols and plain-text runs itself; letters after a backslash go to
 * controlWord(), which reads the name, an optional signed parameter and the delimiting space, and
 * for \bin also the data that follows. Tokens hold views into the input, so the input must outlive
 * them. Line ends are skipped between tokens, and every token except End moves m_pos forward, so a
 * loop calling next() until End always finishes.
 */
#include "platform/richtext/RtfLexer.h"

#include <algorithm>
#include <climits>

namespace tessaly::richtext {

namespace {

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Returns -1 for a byte that is not a hex digit, which next() treats as a broken \' escape.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Only the kind is set; the other fields keep their defaults: no text, parameter 0, no parameter.
RtfLexer::Token token(RtfLexer::Kind kind)
{
    RtfLexer::Token t;
    t.kind = kind;
    return t;
}

} // namespace

RtfLexer::RtfLexer(QByteArrayView input) : m_in(input) {}

RtfLexer::Token RtfLexer::next()
{
    const qsizetype size = m_in.size();
    while (m_pos < size) {
        const char c = m_in[m_pos];
        switch (c) {
        case '{':
            ++m_pos;
            return token(Kind::GroupOpen);
        case '}':
            ++m_pos;
            return token(Kind::GroupClose);
        case '\r':
        case '\n':
            ++m_pos; // line ends carry no meaning in RTF
            continue;
        case '\\': {
            // A backslash as the last byte has nothing to escape, so the input ends here.
            if (m_pos + 1 >= size) {
                m_pos = size;
                return token(Kind::End);
            }
            const char s = m_in[m_pos + 1];
            if (isLetter(s))
                return controlWord();
            if (s == '\'') {
                // Each digit is checked against size before it is read, so a \' at the very end
                // reads no byte past the input.
                const int hi = m_pos + 2 < size ? hexValue(m_in[m_pos + 2]) : -1;
                const int lo = m_pos + 3 < size ? hexValue(m_in[m_pos + 3]) : -1;
                if (hi < 0 || lo < 0) {
                    m_pos += 2; // a broken \' is dropped; what follows is read as usual
                    continue;
                }
                // For example, \'e9 consumes four bytes and gives 14 * 16 + 9 = 233.
                m_pos += 4;
                Token t = token(Kind::HexByte);
                t.byte = static_cast<unsigned char>(hi * 16 + lo);
                return t;
            }
            // Any other symbol is the backslash plus one byte, so two bytes are consumed.
            m_pos += 2;
            if (s == '\r' || s == '\n') {
                // A backslash before a line end is an old spelling of \par.
                Token t = token(Kind::ControlWord);
                t.text = "par";
                return t;
            }
            Token t = token(Kind::ControlSymbol);
            t.symbol = s;
            return t;
        }
        default: {
            // A run stops at the first brace, backslash or line end, because next() handles each
            // of those itself. The switch has already sent those bytes elsewhere, so the run holds
            // at least one byte.
            const qsizetype start = m_pos;
            while (m_pos < size) {
                const char d = m_in[m_pos];
                if (d == '{' || d == '}' || d == '\\' || d == '\r' || d == '\n')
                    break;
                ++m_pos;
            }
            Token t = token(Kind::Text);
            t.text = m_in.sliced(start, m_pos - start);
            return t;
        }
        }
    }
    return token(Kind::End);
}

RtfLexer::Token RtfLexer::controlWord()
{
    const qsizetype size = m_in.size();
    // Called with m_pos on the backslash; the name starts one byte later.
    const qsizetype start = ++m_pos; // past the backslash
    while (m_pos < size && isLetter(m_in[m_pos]))
        ++m_pos;
    Token t = token(Kind::ControlWord);
    // Real control words have at most 32 letters; a longer one cannot match anything we know.
    t.text = m_in.sliced(start, std::min<qsizetype>(m_pos - start, 32));

    bool negative = false;
    // A minus counts only when a digit follows it; otherwise it stays in the input as text.
    if (m_pos + 1 < size && m_in[m_pos] == '-' && isDigit(m_in[m_pos + 1])) {
        negative = true;
        ++m_pos;
    }
    if (m_pos < size && isDigit(m_in[m_pos])) {
        long long value = 0;
        while (m_pos < size && isDigit(m_in[m_pos])) {
            // Once the value passes INT_MAX it stops growing, but the remaining digits are still
            // consumed. For example, \fs99999999999 ends with param INT_MAX and leaves no digits
            // behind.
            if (value <= INT_MAX)
                value = value * 10 + (m_in[m_pos] - '0');
            ++m_pos;
        }
        value = std::min<long long>(value, INT_MAX);
        t.param = static_cast<int>(negative ? -value : value);
        t.hasParam = true;
    }
    if (m_pos < size && m_in[m_pos] == ' ')
        ++m_pos; // the delimiting space belongs to the word

    if (t.text == "bin") {
        // \binN: the next N bytes are data, whatever they hold.
        const qsizetype want = t.hasParam && t.param > 0 ? t.param : 0;
        const qsizetype n = std::min<qsizetype>(want, size - m_pos);
        Token b = token(Kind::Binary);
        b.text = m_in.sliced(m_pos, n);
        m_pos += n;
        return b;
    }
    return t;
}

} // namespace tessaly::richtext
