/*
 * Checks the exact text that jsonString() produces: escaping, spacing, number formatting and the
 * error for values JSON cannot hold. Input comes from a builder where a test needs particular
 * bytes or a non-finite number, and from fromjson() elsewhere. The double test replaces the
 * process-wide locale and has to put it back before it ends.
 */
#include <locale>
#include <string>

#include <gtest/gtest.h>

#include <bson/bson.h>

namespace {

TEST(JsonWriter, EscapesEveryByteByTheTable) {
    const struct {
        std::string byte;
        std::string written;
    } cases[] = {
        {std::string(1, '\0'), "\\u0000"},
        {"\x01", "\\u0001"},
        {"\x07", "\\u0007"},
        {"\b", "\\b"},
        {"\t", "\\t"},
        {"\n", "\\n"},
        {"\v", "\\u000b"},
        {"\f", "\\f"},
        {"\r", "\\r"},
        {"\x0E", "\\u000e"},
        {"\x1B", "\\u001b"},
        {"\x1F", "\\u001f"},
        {"\"", "\\\""},
        {"\\", "\\\\"},
        {"/", "/"},
        {" ", " "},
        {"a", "a"},
        {"\x7F", "\x7F"},
        {"\x80", "\x80"},
        {"\xC3\xA9", "\xC3\xA9"},
        {"\xFF", "\xFF"},
    };
    for (const auto& c : cases) {
        bson::BSONObjBuilder value;
        value.append("k", "<" + c.byte + ">");
        EXPECT_EQ(value.obj().jsonString(), "{ \"k\" : \"<" + c.written + ">\" }") << int(c.byte[0]);
        // Keys are C strings: a NUL ends them.
        if (c.byte[0] == '\0') continue;
        // Field names go through the same escaping as values.
        bson::BSONObjBuilder key;
        key.append("<" + c.byte + ">", 1);
        EXPECT_EQ(key.obj().jsonString(), "{ \"<" + c.written + ">\" : 1 }") << int(c.byte[0]);
    }
}

TEST(JsonWriter, EveryByteSurvivesWritingAndReading) {
    std::string all;
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    bson::BSONObjBuilder builder;
    builder.append("all", all);
    const std::string text = builder.obj().jsonString();
    // A raw newline would break the rule that a document is written on a single line.
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(bson::fromjson(text)["all"].String(), all);
}

TEST(JsonWriter, NestedObjectsAndArraysOnOneLine) {
    const struct {
        std::string text;
        std::string written;
    } cases[] = {
        {"", "{}"},
        {"{ }", "{}"},
        {"{\"a\":\"b\"}", "{ \"a\" : \"b\" }"},
        {"{\"a\":{\"b\":[1,\"x\",{\"c\":null},[]],\"d\":{}},\"e\":true,\"f\":false}",
         "{ \"a\" : { \"b\" : [ 1, \"x\", { \"c\" : null }, [] ], \"d\" : {} }, \"e\" : true, \"f\" : false }"},
        {"{\"i\":-7,\"l\":-9223372036854775808,\"x\":[[[]]]}",
         "{ \"i\" : -7, \"l\" : -9223372036854775808, \"x\" : [ [ [] ] ] }"},
        {"{\"b\":1,\"a\":2,\"b\":3}", "{ \"b\" : 1, \"a\" : 2, \"b\" : 3 }"},
    };
    for (const auto& c : cases) EXPECT_EQ(bson::fromjson(c.text).jsonString(), c.written) << c.text;
    // Asking for the indented form makes no difference to an empty object.
    EXPECT_EQ(bson::BSONObj().jsonString(bson::TenGen, 1), "{}");
}

// A locale that writes numbers the continental way, to show that the writer ignores it.
struct CommaDecimal : std::numpunct<char> {
    // With these three overrides a stream using the locale would print 1234567.25 as 1.234.567,25;
    // the "\3" means groups of three digits.
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

TEST(JsonWriter, DoublesWithSixteenDigitsInTheClassicLocale) {
    // The global locale is picked up by streams created afterwards. The new locale owns the facet
    // and deletes it, so there is no matching delete here.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    // Sixteen significant digits are kept and trailing zeros dropped, so 1.0 is written as 1 and
    // would read back as an integer. Exponent form takes over for large and tiny values, with at
    // least two exponent digits.
    const struct {
        std::string number;
        std::string written;
    } cases[] = {
        {"1.0", "1"},
        {"0.1", "0.1"},
        {"-2.5", "-2.5"},
        {"1e3", "1000"},
        {"1234567.25", "1234567.25"},
        {"3.14159265358979323846", "3.141592653589793"},
        {"0.3333333333333333333", "0.3333333333333333"},
        {"1e20", "1e+20"},
        {"1.5e-7", "1.5e-07"},
        {"18446744073709551615", "1.844674407370955e+19"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bson::fromjson("{\"d\":" + c.number + "}").jsonString(), "{ \"d\" : " + c.written + " }") << c.number;
    // A mismatch in the loop does not leave the test, so the restore still runs and later tests
    // see the usual locale.
    std::locale::global(previous);
}

TEST(JsonWriter, NonFiniteDoubleRaises) {
    bson::BSONObjBuilder builder;
    // The product exceeds the largest double and becomes infinity. The builder stores it without
    // complaint; the error comes when the text is written.
    builder.append("d", 1e308 * 10);
    const bson::BSONObj object = builder.obj();
    try {
        object.jsonString();
        ADD_FAILURE() << "no error";
    } catch (const bson::assertion& error) {
        EXPECT_EQ(error.getCode(), 10311);
        EXPECT_STREQ(error.what(), "Number inf cannot be represented in JSON");
        EXPECT_EQ(error.toString(), "10311 Number inf cannot be represented in JSON");
    }
}

}  // namespace
