// The text form of each payload type that has one: the property type names whose values
// hold it, how a text is read into it and how it is written as text. CPropertyValue's
// FromString and ToString and the property-type registry are all made from these traits,
// one specialisation per type of VERNITH_TEXT_FORM_TYPES; the reading and writing of each
// type are defined together in PropertyValue.cpp, in the order of this file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <kernou/Matrix.h>
#include <kernou/Vec.h>

#include "CPropertyValue.h"

namespace qel {

// Each specialisation has:
//   typeNames    the property type names registered for the type, each with a creator
//                object of its own;
//   Read(text)   the payload read from its text; raises boost::bad_lexical_cast where the
//                form can fail ("int", "float", "bool", "mat4");
//   Write(value) the payload's text.
// Numbers are read and written in the classic locale.
template <class T>
struct TTextForm;

// An optional sign and decimal digits, nothing else, within the range of int; written
// without leading zeros.
template <>
struct TTextForm<int> {
    static constexpr const char* typeNames[] = {"int"};
    static int Read(const std::string& text);
    static std::string Write(int value);
};

// A whole decimal number without blanks, or nan/inf/infinity in any letter case; written
// with 9 significant digits, "nan", "-nan", "infinity" or "-infinity".
template <>
struct TTextForm<float> {
    static constexpr const char* typeNames[] = {"float"};
    static float Read(const std::string& text);
    static std::string Write(float value);
};

// "0" or "1" after an optional sign and zeros; written as "1" or "0".
template <>
struct TTextForm<bool> {
    static constexpr const char* typeNames[] = {"bool"};
    static bool Read(const std::string& text);
    static std::string Write(bool value);
};

// The whole text, unchanged both ways; never fails.
template <>
struct TTextForm<std::string> {
    static constexpr const char* typeNames[] = {"string", "uri", "enum"};
    static const std::string& Read(const std::string& text);
    static std::string Write(std::string value);
};

// The vectors: components as an input stream reads them, any one character between two,
// unread components 0, never fails; written joined by "," with 6 significant digits.
template <>
struct TTextForm<CVec2<float>> {
    static constexpr const char* typeNames[] = {"vec2"};
    static CVec2<float> Read(const std::string& text);
    static std::string Write(const CVec2<float>& value);
};

template <>
struct TTextForm<CVec3<float>> {
    static constexpr const char* typeNames[] = {"color3", "vec3"};
    static CVec3<float> Read(const std::string& text);
    static std::string Write(const CVec3<float>& value);
};

template <>
struct TTextForm<CVec4<float>> {
    static constexpr const char* typeNames[] = {"color4", "vec4"};
    static CVec4<float> Read(const std::string& text);
    static std::string Write(const CVec4<float>& value);
};

// Nine elements in memory order, exactly one character between two and no blanks skipped,
// unread elements from the identity, never fails; written like a vector.
template <>
struct TTextForm<CMatrix3<float>> {
    static constexpr const char* typeNames[] = {"mat3"};
    static CMatrix3<float> Read(const std::string& text);
    static std::string Write(const CMatrix3<float>& value);
};

// Sixteen numbers in memory order (nan/inf/infinity words among them, as in a vector) with
// blanks between them and only blanks after; written as four tab-separated rows, each ended
// by a line feed.
template <>
struct TTextForm<CMatrix4<float>> {
    static constexpr const char* typeNames[] = {"mat4"};
    static CMatrix4<float> Read(const std::string& text);
    static std::string Write(const CMatrix4<float>& value);
};

// Reads a text into a new value of one payload type: CPropertyValue::FromString<T>.
using TextFormReader = std::shared_ptr<CPropertyValue> (*)(const std::string& text);

// The reader of the payload type that the property-type registry gives the type name (its
// creator reads through the same function); null for a name the registry does not hold. For
// readers that meet the same few type names many times and need no creator object; each
// call asks the registry.
TextFormReader FindTextFormReader(const std::string& typeName);

// How many times the entries of any property-type registry have changed (by a move or an
// assignment). A reader found for a type name still holds while this stands where it stood.
std::uint64_t TypeRegistryChanges();

}  // namespace qel
