#include "CPropertyValue.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <istream>
#include <locale>
#include <ostream>
#include <sstream>
#include <system_error>
#include <utility>

#include <boost/lexical_cast.hpp>
#include <kernou/ThreadState.h>

#include "CAppearanceInstance.h"
#include "model/TextForms.h"
#include "model/ValueArena.h"

namespace qel {

CPropertyValue::~CPropertyValue() = default;

void CPropertyValue::Assign(const CPropertyValue& other) {
    using TexturePtr = std::shared_ptr<CAppearanceInstance>;
    if (other.GetType() == typeid(TexturePtr)) {
        const TexturePtr source = other.GetValue<TexturePtr>();
        TexturePtr target = GetValue<TexturePtr>();  // raises for any other payload
        if (!source) return;  // nothing to take over; keep this value's own appearance
        if (!target) {
            // An empty texture takes a separate copy, so the two values never share one.
            m_value = source->Clone(source->GetId());
            return;
        }
        target->Assign(*source);
        return;
    }
    *this = other;
}

void CPropertyValue::Assign(CPropertyValue&& other) {
    if (this == &other) return;
    if (other.GetType() == typeid(std::shared_ptr<CAppearanceInstance>)) {
        Assign(static_cast<const CPropertyValue&>(other));
        return;
    }
    m_value = std::move(other.m_value);
}

std::shared_ptr<CPropertyValue> CPropertyValue::Clone() const {
    using TexturePtr = std::shared_ptr<CAppearanceInstance>;
    if (GetType() == typeid(TexturePtr)) {
        const TexturePtr texture = GetValue<TexturePtr>();
        return arena::MakeValue(texture ? texture->Clone(texture->GetId()) : TexturePtr());
    }
    return arena::CopyValue(*this);
}

namespace {

// Blanks as the classic locale counts them.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The float as a stream in the classic locale writes it with that precision: the %.*g form
// of the value widened to double, which to_chars gives without building a stream.
std::string FormatFloat(float value, int precision) {
    char digits[64];
    const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, static_cast<double>(value),
                                                       std::chars_format::general, precision);
    return std::string(digits, written.ptr);
}

// A stream in the classic locale, one per thread.
struct CClassicStream {
    CClassicStream() { stream.imbue(std::locale::classic()); }
    std::istringstream stream;
};

// A stream over the text in the classic locale. Making a stream and giving it the locale
// costs many times what reading a number from it does, so each thread keeps one stream and
// points it at the next text; no reading ever starts while another one is under way. The
// stream is reached through storage without a destructor, so that a text read while the
// thread or the process ends finds it alive.
std::istringstream& ClassicInput(const std::string& text, bool skipBlanks) {
    std::istringstream& in = TThreadState<CClassicStream>::Get().stream;
    in.str(text);
    in.clear();
    if (skipBlanks)
        in.setf(std::ios::skipws);
    else
        in.unsetf(std::ios::skipws);
    return in;
}

// The letter in lower case, for ASCII letters only: the C library's tolower follows the
// process's locale, and under a Turkish one "I" is not the upper case of "i".
char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsNoCase(const std::string& text, std::size_t from, std::size_t length, const char* word) {
    for (std::size_t k = 0; k < length; ++k) {
        if (!word[k]) return false;
        if (AsciiLower(text[from + k]) != word[k]) return false;
    }
    return word[length] == '\0';
}

// A component written as not-a-number or infinity: an optional sign, then "nan", "inf" or
// "infinity" in any letter case, as the float text form writes and reads them. The word
// must end where the component ends (the text's end or a character that is no letter,
// digit or "("), so that other words still read as no number. Gives the length taken and
// the value, or 0 when the text at `at` is no such word.
std::size_t NonFiniteComponent(const std::string& text, std::size_t at, float& value) {
    std::size_t p = at;
    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
    const auto endsHere = [&text](std::size_t end) {
        if (end == text.size()) return true;
        const char next = AsciiLower(text[end]);
        return !((next >= 'a' && next <= 'z') || (next >= '0' && next <= '9') || next == '(');
    };
    for (const char* word : {"nan", "infinity", "inf"}) {
        const std::size_t length = std::strlen(word);
        if (p + length <= text.size() && EqualsNoCase(text, p, length, word) && endsHere(p + length)) {
            const float magnitude = word[0] == 'n' ? std::nanf("") : HUGE_VALF;
            value = negative ? -magnitude : magnitude;
            return p + length - at;
        }
    }
    return 0;
}

// One component of a vector or matrix text, or false with the target untouched. The
// stream reads no "nan" or "inf", so those words are taken here before the stream reads a
// number; blanks before the component are skipped when the stream skips them.
bool ReadFloat(std::istringstream& in, const std::string& text, float& target) {
    const std::streampos position = in.tellg();
    if (position != std::streampos(-1)) {
        std::size_t at = static_cast<std::size_t>(position);
        if (in.flags() & std::ios::skipws)
            while (at < text.size() && IsBlank(text[at])) ++at;
        float value = 0.0f;
        if (const std::size_t length = NonFiniteComponent(text, at, value)) {
            in.seekg(static_cast<std::streamoff>(at + length));
            target = value;
            return true;
        }
    }
    float value = 0.0f;
    if (!(in >> value)) return false;
    target = value;
    return true;
}

// A plain decimal number ("0.8", "-12", "3."), read without a stream. For such a token the
// classic-locale stream hands exactly its characters to the C library's correctly rounded
// conversion, and from_chars rounds correctly too, so both give the same float. Any other
// token (blanks, an exponent, a leading "+" or ".", a value from_chars reports out of
// range) gives false and is left to the stream.
bool ReadPlainFloat(const char* begin, const char* end, float& value) {
    const char* p = begin;
    if (p != end && *p == '-') ++p;
    const char* digits = p;
    while (p != end && *p >= '0' && *p <= '9') ++p;
    if (p == digits) return false;
    if (p != end && *p == '.') {
        ++p;
        while (p != end && *p >= '0' && *p <= '9') ++p;
    }
    if (p != end) return false;
    float parsed = 0.0f;
    const std::from_chars_result read = std::from_chars(begin, end, parsed);
    if (read.ec != std::errc() || read.ptr != end) return false;
    value = parsed;
    return true;
}

// Up to `count` plain numbers separated by single commas, written to the first components
// (the others keep their values, as after a stream that reached the end of the text);
// false, with nothing written, for any other text, which the stream reads instead.
template <class V>
bool ReadPlainComponents(const std::string& text, V& target, std::size_t count) {
    if (text.empty()) return false;
    float values[16];
    std::size_t read = 0;
    const char* begin = text.data();
    const char* const end = begin + text.size();
    for (;;) {
        if (read == count) return false;
        const char* const comma = std::find(begin, end, ',');
        if (!ReadPlainFloat(begin, comma, values[read])) return false;
        ++read;
        if (comma == end) break;
        begin = comma + 1;
    }
    for (std::size_t i = 0; i < read; ++i) target[i] = values[i];
    return true;
}

template <class V>
V ParseVector(const std::string& text, std::size_t count) {
    V vector;
    if (ReadPlainComponents(text, vector, count)) return vector;
    std::istringstream& in = ClassicInput(text, true);
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) {
            char separator = 0;
            if (!(in >> separator)) break;
        }
        if (!ReadFloat(in, text, vector[i])) break;
    }
    return vector;
}

template <class V>
std::string FormatComponents(const V& vector, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) text += ',';
        text += FormatFloat(vector[i], 6);
    }
    return text;
}

}  // namespace

// ---- the text forms, one type after another ----

// "int"
int TTextForm<int>::Read(const std::string& text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) throw boost::bad_lexical_cast(typeid(std::string), typeid(int));
    long long magnitude = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') throw boost::bad_lexical_cast(typeid(std::string), typeid(int));
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > 2147483648LL) throw boost::bad_lexical_cast(typeid(std::string), typeid(int));
    }
    if (!negative && magnitude > INT_MAX) throw boost::bad_lexical_cast(typeid(std::string), typeid(int));
    return static_cast<int>(negative ? -magnitude : magnitude);
}

std::string TTextForm<int>::Write(int value) {
    return std::to_string(value);
}

// "float"
float TTextForm<float>::Read(const std::string& text) {
    const auto fail = [] { return boost::bad_lexical_cast(typeid(std::string), typeid(float)); };
    float plain = 0.0f;
    if (ReadPlainFloat(text.data(), text.data() + text.size(), plain)) return plain;
    if (text.empty()) throw fail();

    // The words of the components, taking the whole text; a whole float may also carry a
    // payload after "nan", as in "nan(1)".
    float special = 0.0f;
    if (NonFiniteComponent(text, 0, special) == text.size()) return special;
    const std::size_t start = text[0] == '+' || text[0] == '-' ? 1 : 0;
    const std::size_t rest = text.size() - start;
    if (rest > 4 && EqualsNoCase(text, start, 3, "nan") && text[start + 3] == '(' && text.back() == ')')
        return text[0] == '-' ? -std::nanf("") : std::nanf("");

    const char last = text.back();
    if (last == 'e' || last == 'E' || last == '+' || last == '-') throw fail();
    if (IsBlank(text[0])) throw fail();

    std::istringstream& in = ClassicInput(text, false);
    float value = 0.0f;
    if (!(in >> value)) throw fail();
    if (in.peek() != std::char_traits<char>::eof()) throw fail();
    return value;
}

std::string TTextForm<float>::Write(float value) {
    if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
    if (std::isinf(value)) return value < 0 ? "-infinity" : "infinity";
    return FormatFloat(value, 9);
}

// "bool"
bool TTextForm<bool>::Read(const std::string& text) {
    const auto fail = [] { return boost::bad_lexical_cast(typeid(std::string), typeid(bool)); };
    if (text.empty()) throw fail();
    const char last = text.back();
    if (last != '0' && last != '1') throw fail();
    if (text.size() > 1) {
        std::size_t i = 0;
        if (text[0] == '+' || (text[0] == '-' && last == '0')) i = 1;
        for (; i + 1 < text.size(); ++i)
            if (text[i] != '0') throw fail();
    }
    return last == '1';
}

std::string TTextForm<bool>::Write(bool value) {
    return value ? "1" : "0";
}

// "string", "uri", "enum"
const std::string& TTextForm<std::string>::Read(const std::string& text) {
    return text;
}

std::string TTextForm<std::string>::Write(std::string value) {
    return value;
}

// "vec2"
CVec2<float> TTextForm<CVec2<float>>::Read(const std::string& text) {
    return ParseVector<CVec2<float>>(text, 2);
}

std::string TTextForm<CVec2<float>>::Write(const CVec2<float>& value) {
    return FormatComponents(value, 2);
}

// "color3", "vec3"
CVec3<float> TTextForm<CVec3<float>>::Read(const std::string& text) {
    return ParseVector<CVec3<float>>(text, 3);
}

std::string TTextForm<CVec3<float>>::Write(const CVec3<float>& value) {
    return FormatComponents(value, 3);
}

// "color4", "vec4"
CVec4<float> TTextForm<CVec4<float>>::Read(const std::string& text) {
    return ParseVector<CVec4<float>>(text, 4);
}

std::string TTextForm<CVec4<float>>::Write(const CVec4<float>& value) {
    return FormatComponents(value, 4);
}

// "mat3"
CMatrix3<float> TTextForm<CMatrix3<float>>::Read(const std::string& text) {
    CMatrix3<float> matrix;
    if (ReadPlainComponents(text, matrix, 9)) return matrix;
    std::istringstream& in = ClassicInput(text, false);
    for (std::size_t i = 0; i < 9; ++i) {
        if (i > 0) {
            char separator = 0;
            if (!in.get(separator)) break;
        }
        if (!ReadFloat(in, text, matrix[i])) break;
    }
    return matrix;
}

std::string TTextForm<CMatrix3<float>>::Write(const CMatrix3<float>& value) {
    return FormatComponents(value, 9);
}

// "mat4"
CMatrix4<float> TTextForm<CMatrix4<float>>::Read(const std::string& text) {
    // The sixteen elements one after another, as the matrix stream reads them, but each
    // through the component reader, which also takes the "nan" and "inf" words that the
    // to-text writes for such elements.
    CMatrix4<float> matrix;
    std::istringstream& in = ClassicInput(text, true);
    for (std::size_t i = 0; i < 16; ++i)
        if (!ReadFloat(in, text, matrix[i]))
            throw boost::bad_lexical_cast(typeid(std::string), typeid(CMatrix4<float>));
    in >> std::ws;
    if (!in.eof()) throw boost::bad_lexical_cast(typeid(std::string), typeid(CMatrix4<float>));
    return matrix;
}

std::string TTextForm<CMatrix4<float>>::Write(const CMatrix4<float>& value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// ---- CPropertyValue's conversions, one pair per type of the list ----

// ToString reads the payload before anything is written, so a payload of another type
// raises boost::bad_any_cast first.
#define VERNITH_DEFINE_TEXT_FORM(T)                                                          \
    template <>                                                                              \
    std::shared_ptr<CPropertyValue> CPropertyValue::FromString<T>(const std::string& text) { \
        return arena::MakeValue(TTextForm<T>::Read(text));                                   \
    }                                                                                        \
    template <>                                                                              \
    std::string CPropertyValue::ToString<T>() {                                              \
        return TTextForm<T>::Write(GetValue<T>());                                           \
    }
VERNITH_TEXT_FORM_TYPES(VERNITH_DEFINE_TEXT_FORM)
#undef VERNITH_DEFINE_TEXT_FORM

// ---- matrix streams ----

std::ostream& operator<<(std::ostream& out, const CMatrix4<float>& matrix) {
    const std::locale previous = out.imbue(std::locale::classic());
    for (std::size_t row = 0; row < 4; ++row) {
        for (std::size_t col = 0; col < 4; ++col) {
            if (col > 0) out << '\t';
            out << matrix(row, col);
        }
        out << std::endl;
    }
    out.imbue(previous);
    return out;
}

std::istream& operator>>(std::istream& in, CMatrix4<float>& matrix) {
    const std::locale previous = in.imbue(std::locale::classic());
    CMatrix4<float> read;
    for (std::size_t i = 0; i < 16 && in; ++i) in >> read[i];
    if (in) matrix = read;
    in.imbue(previous);
    return in;
}

}  // namespace qel
