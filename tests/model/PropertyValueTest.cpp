/*
 * Pins down how a property value stores one payload of an exact type and how each payload type is
 * read from text and written to it. The first tests cover storage: exact reads, C strings kept as
 * std::string, assignment, and copies that share nested sets. The text tests show two ways to
 * treat bad input: int, float, bool and the four-by-four matrix throw, while vectors and the
 * three-by-three matrix keep what was read and leave defaults in the rest. The last tests repeat
 * readings under other locales and while a thread ends.
 */
#include <clocale>
#include <cmath>
#include <locale>
#include <string>
#include <thread>
#include <vector>

#include <boost/lexical_cast.hpp>
#include <gtest/gtest.h>

#include "CPropertySet.h"
#include "CPropertyValue.h"
#include "support/ChildProcess.h"

namespace qel {
namespace {

using Vec2 = CVec2<float>;
using Vec3 = CVec3<float>;
using Vec4 = CVec4<float>;
using Mat3 = CMatrix3<float>;
using Mat4 = CMatrix4<float>;

TEST(PropertyValue, EmptyValueHasVoidTypeAndRefusesEveryRead) {
    CPropertyValue value;
    EXPECT_EQ(value.GetType(), typeid(void));
    EXPECT_THROW(value.GetValue<int>(), boost::bad_any_cast);
    EXPECT_THROW(value.GetValue<std::string>(), boost::bad_any_cast);
}

// A read names the stored type exactly; nothing is converted. A float refuses even double, four
// components refuse to be written as three, and the text "0.5" is no float until FromString has
// read it.
TEST(PropertyValue, ReadsAreExactPayloadTypes) {
    CPropertyValue f(0.5f);
    EXPECT_FLOAT_EQ(f.GetValue<float>(), 0.5f);
    EXPECT_THROW(f.GetValue<int>(), boost::bad_any_cast);
    EXPECT_THROW(f.GetValue<double>(), boost::bad_any_cast);

    CPropertyValue colour(Vec4(1, 0, 0, 1));
    EXPECT_THROW(colour.ToString<Vec3>(), boost::bad_any_cast);
    EXPECT_EQ(colour.ToString<Vec4>(), "1,0,0,1");

    CPropertyValue text(std::string("0.5"));
    EXPECT_THROW(text.GetValue<float>(), boost::bad_any_cast);
}

TEST(PropertyValue, CStringsBecomeStdStrings) {
    CPropertyValue text("abc");
    EXPECT_EQ(text.GetType(), typeid(std::string));
    EXPECT_EQ(text.GetValue<std::string>(), "abc");
    EXPECT_EQ(CPropertyValue::Create<const char*>("xy")->GetValue<std::string>(), "xy");

    // A null C string is stored as an empty text. Building a std::string from a null pointer is
    // undefined, so null has to be caught before that.
    const char* none = nullptr;
    CPropertyValue fromNull(none);
    EXPECT_EQ(fromNull.GetValue<std::string>(), "");

    // Mutable pointers and character buffers are copied as texts too, never kept as pointers.
    char buffer[8] = "buf";
    char* pointer = buffer;
    EXPECT_EQ(CPropertyValue(buffer).GetType(), typeid(std::string));
    EXPECT_EQ(CPropertyValue(pointer).GetType(), typeid(std::string));
    EXPECT_EQ(CPropertyValue::Create(pointer)->GetType(), typeid(std::string));
    const auto copied = CPropertyValue::Create(buffer);
    buffer[0] = 'X';
    EXPECT_EQ(copied->GetValue<std::string>(), "buf");
}

TEST(PropertyValue, AssignReplacesPayloadOfOtherKinds) {
    CPropertyValue target("x");
    target.Assign(CPropertyValue(0.5f));
    EXPECT_EQ(target.GetType(), typeid(float));
    EXPECT_FLOAT_EQ(target.GetValue<float>(), 0.5f);

    target.Assign(CPropertyValue());
    EXPECT_EQ(target.GetType(), typeid(void));

    CPropertyValue self(3);
    self = self;
    EXPECT_EQ(self.GetValue<int>(), 3);
}

// The payload is a shared pointer, so a copy or clone carries the pointer and not a new set: a
// change made to the set through one value is seen through the others.
TEST(PropertyValue, CopiesShareNestedSetsAndCloneDoesToo) {
    auto set = std::make_shared<CPropertySet>();
    CPropertyValue value(set);
    CPropertyValue copy(value);
    auto clone = value.Clone();
    EXPECT_EQ(copy.GetValue<std::shared_ptr<CPropertySet>>(), set);
    EXPECT_EQ(clone->GetValue<std::shared_ptr<CPropertySet>>(), set);

    std::vector<std::string> texts{"a", "b"};
    CPropertyValue list(texts);
    auto listClone = list.Clone();
    EXPECT_EQ(listClone->GetValue<std::vector<std::string>>(), texts);
    // Cloning an empty value gives an empty value and not a null pointer.
    EXPECT_EQ(CPropertyValue().Clone()->GetType(), typeid(void));
}

// ---- text forms ----

struct IntCase {
    const char* text;
    bool ok;
    int value;
};

// The whole text has to be a decimal int: one optional sign, then digits, with no blanks and no
// "0x". Leading zeros do not mean octal. Both limits of the 32-bit range are read, and one step
// past either, such as 2147483648, throws instead of wrapping.
TEST(PropertyValueText, IntFromText) {
    const IntCase cases[] = {
        {"+5", true, 5}, {"-0", true, 0}, {"007", true, 7}, {"-2147483648", true, INT32_MIN},
        {"2147483647", true, INT32_MAX}, {"2147483648", false, 0}, {"-2147483649", false, 0},
        {" 5", false, 0}, {"5 ", false, 0}, {"1.0", false, 0}, {"0x10", false, 0}, {"", false, 0},
        {"+", false, 0}, {"-", false, 0}, {"99999999999999999999", false, 0},
    };
    for (const IntCase& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.ok) {
            EXPECT_EQ(CPropertyValue::FromString<int>(c.text)->GetValue<int>(), c.value);
        } else {
            EXPECT_THROW(CPropertyValue::FromString<int>(c.text), boost::bad_lexical_cast);
        }
    }
}

TEST(PropertyValueText, IntToText) {
    EXPECT_EQ(CPropertyValue(-42).ToString<int>(), "-42");
    EXPECT_EQ(CPropertyValue(7).ToString<int>(), "7");
    // The lowest int has no positive counterpart, so a writer that negated it first would
    // overflow.
    EXPECT_EQ(CPropertyValue(INT32_MIN).ToString<int>(), "-2147483648");
}

TEST(PropertyValueText, FloatFromText) {
    const std::pair<const char*, float> numbers[] = {
        {"0.5", 0.5f}, {".5", 0.5f}, {"5.", 5.0f}, {"1e3", 1000.0f}, {"-2.5E-1", -0.25f}, {"+1", 1.0f},
    };
    for (const auto& c : numbers) {
        SCOPED_TRACE(c.first);
        EXPECT_FLOAT_EQ(CPropertyValue::FromString<float>(c.first)->GetValue<float>(), c.second);
    }

    EXPECT_TRUE(std::isnan(CPropertyValue::FromString<float>("NaN")->GetValue<float>()));
    EXPECT_TRUE(std::isnan(CPropertyValue::FromString<float>("nan(1)")->GetValue<float>()));
    // The sign of a NaN shows in signbit and not in a comparison, since a NaN is equal to nothing.
    const float negativeNan = CPropertyValue::FromString<float>("-nan")->GetValue<float>();
    EXPECT_TRUE(std::isnan(negativeNan));
    EXPECT_TRUE(std::signbit(negativeNan));
    EXPECT_EQ(CPropertyValue::FromString<float>("-Infinity")->GetValue<float>(), -HUGE_VALF);
    EXPECT_EQ(CPropertyValue::FromString<float>("inf")->GetValue<float>(), HUGE_VALF);

    // The whole text has to be a number: an exponent without digits, blanks, a decimal comma and
    // an unclosed "nan(" are refused. So is "0x10", and "1e99", too large for a float, throws and
    // does not become infinity.
    for (const char* bad : {"1e", "1e+", " 0.5", "0.5 ", "0,5", "", "abc", "nan(", "infinit", "0x10", "1e99"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(CPropertyValue::FromString<float>(bad), boost::bad_lexical_cast);
    }
}

// Nine significant digits are enough to identify a float exactly, which is why 0.1f shows as
// 0.100000001. Infinity is written in full though "inf" is read as well, and negative zero keeps
// its sign.
TEST(PropertyValueText, FloatToText) {
    const std::pair<float, const char*> cases[] = {
        {0.1f, "0.100000001"}, {1.0f, "1"}, {0.5f, "0.5"}, {1e10f, "1e+10"}, {-0.0f, "-0"},
        {-HUGE_VALF, "-infinity"}, {HUGE_VALF, "infinity"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        EXPECT_EQ(CPropertyValue(c.first).ToString<float>(), c.second);
    }
    EXPECT_EQ(CPropertyValue(std::nanf("")).ToString<float>(), "nan");
    EXPECT_EQ(CPropertyValue(-std::nanf("")).ToString<float>(), "-nan");
}

// A bool is read as a number that must be 0 or 1, so a sign and leading zeros are allowed: "+0001"
// is true and "-0" false. Words, "-1" and "10" throw.
TEST(PropertyValueText, BoolBothWays) {
    const std::pair<const char*, bool> read[] = {
        {"1", true}, {"0", false}, {"+1", true}, {"-0", false}, {"001", true}, {"+0001", true},
    };
    for (const auto& c : read) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(CPropertyValue::FromString<bool>(c.first)->GetValue<bool>(), c.second);
    }
    for (const char* bad : {"-1", "true", "false", "yes", " 1", "1 ", "10", "", "+", "0-1"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(CPropertyValue::FromString<bool>(bad), boost::bad_lexical_cast);
    }
    EXPECT_EQ(CPropertyValue(true).ToString<bool>(), "1");
    EXPECT_EQ(CPropertyValue(false).ToString<bool>(), "0");
}

TEST(PropertyValueText, StringsPassUnchanged) {
    for (const char* text : {"", "  padded  ", "a,b", "\t"}) {
        auto value = CPropertyValue::FromString<std::string>(text);
        EXPECT_EQ(value->GetValue<std::string>(), text);
        EXPECT_EQ(value->ToString<std::string>(), text);
    }
}

// A vector takes what it can: "1,2" leaves the last two components 0, a fifth number is ignored,
// and "abc" gives zeros instead of an exception.
TEST(PropertyValueText, VectorsFromText) {
    struct Case {
        const char* text;
        Vec4 expected;
    };
    const Case four[] = {
        {"0.5, 0.5 ,0.5,1", Vec4(0.5f, 0.5f, 0.5f, 1)},
        {"1,2", Vec4(1, 2, 0, 0)},
        {"1,2,3,4,5", Vec4(1, 2, 3, 4)},
        {"abc", Vec4()},
        {"", Vec4()},
        {"1;2;3;4", Vec4(1, 2, 3, 4)},
    };
    for (const Case& c : four) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CPropertyValue::FromString<Vec4>(c.text)->GetValue<Vec4>(), c.expected);
    }
    // In "1-2" the minus is used up as the separator and 2 is read; in "1,-2" the comma separates
    // and the minus stays a sign. A blank alone does not separate, so "1 2" stops after the first
    // number.
    const std::pair<const char*, Vec2> two[] = {
        {"1;2", Vec2(1, 2)}, {"1,-2", Vec2(1, -2)}, {"1-2", Vec2(1, 2)}, {"1 2", Vec2(1, 0)},
    };
    for (const auto& c : two) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(CPropertyValue::FromString<Vec2>(c.first)->GetValue<Vec2>(), c.second);
    }
    EXPECT_EQ(CPropertyValue::FromString<Vec3>("1,2,3")->GetValue<Vec3>(), Vec3(1, 2, 3));
}

TEST(PropertyValueText, VectorsToText) {
    EXPECT_EQ(CPropertyValue(Vec2(0.5f, 0.25f)).ToString<Vec2>(), "0.5,0.25");
    // Vectors are written with six significant digits, fewer than a single float gets, so 1234567
    // would come back as 1234570.
    EXPECT_EQ(CPropertyValue(Vec2(1234567.0f, 0)).ToString<Vec2>(), "1.23457e+06,0");
    EXPECT_EQ(CPropertyValue(Vec3(1e-7f, 1, 2)).ToString<Vec3>(), "1e-07,1,2");
    EXPECT_EQ(CPropertyValue(Vec4(0.5f, 0.5f, 0.5f, 1)).ToString<Vec4>(), "0.5,0.5,0.5,1");
}

// Equal as the text forms see floats: NaN equals NaN of the same sign, and -0 is not 0.
template <class V, class E>
::testing::AssertionResult SameComponents(const V& actual, const E& expected, int count) {
    for (int i = 0; i < count; ++i) {
        const float a = actual[i];
        const float e = expected[i];
        // The signs are compared apart because 0 == -0 holds, and NaN needs its own branch because
        // it does not equal itself.
        const bool same = std::signbit(a) == std::signbit(e) && (std::isnan(e) ? std::isnan(a) : a == e);
        if (!same) return ::testing::AssertionFailure() << "component " << i << " is " << a << ", expected " << e;
    }
    return ::testing::AssertionSuccess();
}

const float kNan = std::nanf("");
const float kInf = HUGE_VALF;

TEST(PropertyValueText, VectorComponentsMayBeNotANumberOrInfinity) {
    struct Case {
        const char* text;
        float expected[4];
    };
    // A word counts only if the component ends with it, in capitals or not. One that fails stops
    // the reading: "1,inf2,1,1" keeps the 1, and the numbers behind "inf2" stay 0. "nan(1)" is
    // read as a single float but not as a component.
    const Case cases[] = {
        {"nan,0.5,0.5,1", {kNan, 0.5f, 0.5f, 1}},
        {"0.5,infinity,-infinity,1", {0.5f, kInf, -kInf, 1}},
        {"-nan,inf,-inf,+inf", {-kNan, kInf, -kInf, kInf}},
        {" NaN , -Infinity ,INF;1", {kNan, -kInf, kInf, 1}},
        {"1,nan", {1, kNan, 0, 0}},
        {"1-inf", {1, kInf, 0, 0}},  // the minus sign is the separator, as for "1-2"
        // Words that are not these values still read as no number.
        {"info,1,1,1", {0, 0, 0, 0}},
        {"nanx,1,1,1", {0, 0, 0, 0}},
        {"nan(1),1,1,1", {0, 0, 0, 0}},
        {"infinit,1,1,1", {0, 0, 0, 0}},
        {"1,inf2,1,1", {1, 0, 0, 0}},
        {"n,1,1,1", {0, 0, 0, 0}},
        {"-,1,1,1", {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Vec4 read = CPropertyValue::FromString<Vec4>(c.text)->GetValue<Vec4>();
        EXPECT_TRUE(SameComponents(read, c.expected, 4));
    }

    Mat3 transform;
    // A Mat3 starts as the identity, so just the elements that differ from it are set.
    transform[1] = kNan;
    transform[3] = -kInf;
    EXPECT_TRUE(SameComponents(CPropertyValue::FromString<Mat3>("1,nan,0,-infinity,1,0,0,0,1")->GetValue<Mat3>(),
                               transform, 9));
    // No blank may stand before an element of "mat3", a word included.
    Mat3 firstOnly;
    firstOnly[0] = 2;
    EXPECT_TRUE(SameComponents(CPropertyValue::FromString<Mat3>("2, nan,0,0,1,0,0,0,1")->GetValue<Mat3>(), firstOnly, 9));
}

// Reads the value's own text form back and compares component by component.
template <class V>
::testing::AssertionResult SurvivesTextForm(const V& value, int count) {
    const std::string text = CPropertyValue(value).template ToString<V>();
    // The comparison is exact, so the values passed must survive six significant digits, as 0.5
    // does. The text is appended to the result and so shows in a failure message.
    return SameComponents(CPropertyValue::FromString<V>(text)->template GetValue<V>(), value, count) << " (" << text << ")";
}

TEST(PropertyValueText, NotANumberAndInfinityComponentsSurviveTheTextForm) {
    EXPECT_TRUE(SurvivesTextForm(Vec4(kNan, -kInf, kInf, 0.5f), 4));
    EXPECT_TRUE(SurvivesTextForm(Vec4(-kNan, 0.5f, 0.5f, 1), 4));
    EXPECT_TRUE(SurvivesTextForm(Vec3(-kNan, 1, 2), 3));
    EXPECT_TRUE(SurvivesTextForm(Vec2(kInf, kNan), 2));
    Mat3 transform;
    transform[2] = kNan;
    transform[6] = -kInf;
    EXPECT_TRUE(SurvivesTextForm(transform, 9));
}

TEST(PropertyValueText, Mat3BothWays) {
    Mat3 doubled;
    doubled[0] = doubled[4] = doubled[8] = 2;
    EXPECT_EQ(CPropertyValue::FromString<Mat3>("2,0,0,0,2,0,0,0,2")->GetValue<Mat3>(), doubled);
    EXPECT_EQ(CPropertyValue::FromString<Mat3>("2 0 0 0 2 0 0 0 2")->GetValue<Mat3>(), doubled);

    // One character separates elements. In "2, 0" the comma is that character and the blank then
    // stands where a number must begin, so reading ends after the first element. The vectors do
    // allow such blanks.
    Mat3 firstOnly;
    firstOnly[0] = 2;
    EXPECT_EQ(CPropertyValue::FromString<Mat3>("2, 0, 0, 0, 2, 0, 0, 0, 2")->GetValue<Mat3>(), firstOnly);
    // A bad element keeps its identity value, and so do all after it.
    Mat3 badAt4;
    // Element 4 is the "x": it stays 1, and element 8 stays 1 too although the text has 0 there,
    // because nothing behind the bad element is read.
    badAt4[1] = 5;
    EXPECT_EQ(CPropertyValue::FromString<Mat3>("1,5,0,0,x,0,0,0,0")->GetValue<Mat3>(), badAt4);
    EXPECT_EQ(CPropertyValue::FromString<Mat3>("")->GetValue<Mat3>(), Mat3());
    EXPECT_EQ(CPropertyValue::FromString<Mat3>(" 2")->GetValue<Mat3>(), Mat3());

    EXPECT_EQ(CPropertyValue(Mat3()).ToString<Mat3>(), "1,0,0,0,1,0,0,0,1");
}

// Unlike the three-by-three form this one is strict: exactly sixteen numbers separated by white
// space, or an exception. Blanks before the first and after the last number are allowed, which the
// newline at the end of the written form needs.
TEST(PropertyValueText, Mat4BothWays) {
    const std::string identity = "1\t0\t0\t0\n0\t1\t0\t0\n0\t0\t1\t0\n0\t0\t0\t1\n";
    EXPECT_EQ(CPropertyValue(Mat4()).ToString<Mat4>(), identity);

    Mat4 m;
    for (int i = 0; i < 16; ++i) m[i] = 0.1f * static_cast<float>(i) - 0.75f;
    const std::string text = CPropertyValue(m).ToString<Mat4>();
    const Mat4 back = CPropertyValue::FromString<Mat4>(text)->GetValue<Mat4>();
    // The elements lie between -0.75 and 0.75, so six significant digits are off by at most
    // 0.0000005, within the tolerance.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(back[i], m[i], 1e-6);

    const Mat4 spaced = CPropertyValue::FromString<Mat4>("1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1")->GetValue<Mat4>();
    EXPECT_EQ(spaced, Mat4());
    EXPECT_NO_THROW(CPropertyValue::FromString<Mat4>("  1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 \n"));

    for (const char* bad : {"1 0 0 0 0 1 0 0 0 0 1 0 0 0 0", "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 x",
                            "1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(CPropertyValue::FromString<Mat4>(bad), boost::bad_lexical_cast);
    }
}

// Sets the C library's locale for the test's lifetime and puts the old one back, also when
// a check fails by an exception.
class CCLocale {
public:
    // With a null name setlocale only reports the current locale. The string it returns may be
    // overwritten by a later call, so it is copied here before Set can run.
    CCLocale() : m_previous(std::setlocale(LC_ALL, nullptr)) {}
    ~CCLocale() { std::setlocale(LC_ALL, m_previous.c_str()); }
    // False when the machine does not have the locale; the current one then stays in force.
    bool Set(const char* name) { return std::setlocale(LC_ALL, name) != nullptr; }

private:
    std::string m_previous;
};

// Under a Turkish locale the C library does not give "i" as the lower case of "I" (with
// ISO-8859-9 it stays "I"), which the words "INF", "Infinity" and "NaN" must not depend on.
TEST(PropertyValueText, NonFiniteWordsWhateverTheCLocale) {
    // Declared outside the loop: the destructor puts back the locale found before the first
    // change, on the skip at the end as well.
    CCLocale locale;
    int tried = 0;
    for (const char* name : {"tr_TR.UTF-8", "tr_TR.ISO-8859-9"}) {
        if (!locale.Set(name)) continue;
        ++tried;
        SCOPED_TRACE(name);
        try {
            EXPECT_EQ(CPropertyValue::FromString<float>("-Infinity")->GetValue<float>(), -kInf);
            EXPECT_EQ(CPropertyValue::FromString<float>("+INF")->GetValue<float>(), kInf);
            EXPECT_EQ(CPropertyValue::FromString<float>("INFINITY")->GetValue<float>(), kInf);
            EXPECT_TRUE(std::isnan(CPropertyValue::FromString<float>("NAN")->GetValue<float>()));
            EXPECT_TRUE(std::isnan(CPropertyValue::FromString<float>("NaN(IX)")->GetValue<float>()));
            EXPECT_THROW(CPropertyValue::FromString<float>("Infinit"), boost::bad_lexical_cast);
            const float expected[] = {kInf, kNan, -kInf, 0.5f};
            EXPECT_TRUE(SameComponents(CPropertyValue::FromString<Vec4>("INF,NAN,-Infinity,0.5")->GetValue<Vec4>(),
                                       expected, 4));
        } catch (const std::exception& error) {
            ADD_FAILURE() << "raised: " << error.what();
        }
    }
    // Without either locale nothing was checked, so the result is a skip and not a pass.
    if (tried == 0) GTEST_SKIP() << "no Turkish locale (tr_TR.UTF-8 or tr_TR.ISO-8859-9) on this machine";
}

// A global locale with a decimal comma and digit grouping must not change any text form.
struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The character value 3 means groups of three digits: a stream with this locale would write
    // 12345 as "12.345" and 1234.5 as "1.234,5".
    std::string do_grouping() const override { return "\3"; }
};

TEST(PropertyValueText, ClassicLocaleWhateverTheGlobalLocale) {
    // The new locale owns the facet and deletes it. The previous global locale is kept and put
    // back at the end, since the whole process shares it and later tests would otherwise run with
    // the comma.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
    EXPECT_EQ(CPropertyValue(1234.5f).ToString<float>(), "1234.5");
    EXPECT_EQ(CPropertyValue(Vec2(1234.5f, 0.5f)).ToString<Vec2>(), "1234.5,0.5");
    EXPECT_FLOAT_EQ(CPropertyValue::FromString<float>("0.5")->GetValue<float>(), 0.5f);
    EXPECT_EQ(CPropertyValue::FromString<Vec2>("0.5,1")->GetValue<Vec2>(), Vec2(0.5f, 1));
    EXPECT_EQ(CPropertyValue(12345).ToString<int>(), "12345");
    Mat4 m;
    m[1] = 0.5f;
    EXPECT_EQ(CPropertyValue::FromString<Mat4>(CPropertyValue(m).ToString<Mat4>())->GetValue<Mat4>(), m);
    std::locale::global(previous);
}

// Reads the number texts that go through the stream reader (not plain decimals); true when
// each gives its value.
bool ReadStreamTexts() {
    Mat4 matrix;
    matrix[0] = 1000.0f;
    return CPropertyValue::FromString<float>("1e3")->GetValue<float>() == 1000.0f &&
           CPropertyValue::FromString<Vec3>("1e3,2,3")->GetValue<Vec3>().x == 1000.0f &&
           CPropertyValue::FromString<Mat4>("1e3 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1")->GetValue<Mat4>()[0] == matrix[0];
}

// Made on a thread before its first text, so destroyed after the thread's own
// thread_local objects; it reads texts then.
struct CLateReader {
    // The result goes to a static member because the object itself is gone by the time the result
    // is looked at.
    ~CLateReader() { read = ReadStreamTexts(); }
    static bool read;
};
bool CLateReader::read = false;

TEST(PropertyValueText, TextsReadWhileAThreadEndsAreRead) {
    // In a child: a fault here is a crash.
    const int status = test::RunInChild([] {
        std::thread([] {
            // Thread-local objects are destroyed in reverse order of construction. late is built
            // first, so whatever the reading below creates per thread is already gone when its
            // destructor reads the texts again.
            static thread_local CLateReader late;
            (void)&late;
            if (!ReadStreamTexts()) std::abort();
        }).join();
        // join has returned, so the thread's destructors have run and read is set. It starts as
        // false, so a destructor that did not run gives 1 as well.
        return CLateReader::read ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace qel
