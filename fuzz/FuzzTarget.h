#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// One function per reader runs one input through it and checks what must hold for every input.
// It returns an empty string when everything held, else the property that broke; a crash, a
// hang or a sanitizer report speaks for itself. The same functions run under libFuzzer (fuzz/)
// and, for every kept crasher and seed, in the regression test (tests/fuzz/). They need a
// QGuiApplication on the offscreen platform.
namespace tessaly::fuzz {

using Target = std::string (*)(const std::uint8_t *data, std::size_t size);

namespace rtf { std::string fuzzOne(const std::uint8_t *data, std::size_t size); }
namespace dib { std::string fuzzOne(const std::uint8_t *data, std::size_t size); }
namespace ini { std::string fuzzOne(const std::uint8_t *data, std::size_t size); }
namespace bmp { std::string fuzzOne(const std::uint8_t *data, std::size_t size); }
namespace jpeg { std::string fuzzOne(const std::uint8_t *data, std::size_t size); }
namespace pinyin { std::string fuzzOne(const std::uint8_t *data, std::size_t size); }

inline std::string failure(const char *file, int line, const char *what)
{
    return std::string(file) + ':' + std::to_string(line) + ": " + what;
}

} // namespace tessaly::fuzz

// Returns the failure from the fuzzOne function when the condition does not hold.
#define TESSALY_FUZZ_EXPECT(condition)                                                         \
    do {                                                                                       \
        if (!(condition))                                                                      \
            return ::tessaly::fuzz::failure(__FILE__, __LINE__, #condition);                   \
    } while (false)
