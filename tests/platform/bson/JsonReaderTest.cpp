/*
 * Feeds short JSON texts to bson::fromjson and checks what it accepts, what it refuses and with
 * which message, and how the resulting object answers through its accessors. The syntax error
 * cases go through ErrorOf, which reads the same text once from a const string and once from a
 * moved one and expects equal messages. An empty message stands for a text that parsed. The tests
 * share only the constant message prefix, so they can run in any order.
 */
#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <bson/bson.h>

namespace {

// The message of the reader's error for a text, or "" when it parses.
std::string CopiedTextErrorOf(const std::string& text) {
    try {
        bson::fromjson(text);
    } catch (const bson::assertion& error) {
        // Another bson assertion would land here too, so the code is checked. The check must be an
        // EXPECT, because ASSERT macros cannot be used in a function that returns a value.
        EXPECT_EQ(error.getCode(), 10340) << text;
        return error.what();
    }
    return "";
}

// The same for a text the reader takes over and reads where it lies, which must quote the
// text as it came although reading changes the bytes it has passed.
std::string TakenTextErrorOf(std::string text) {
    try {
        bson::fromjson(std::move(text));
    } catch (const bson::assertion& error) {
        // The text is not streamed here, because it has been moved from; ErrorOf prints it when
        // the messages differ.
        EXPECT_EQ(error.getCode(), 10340);
        return error.what();
    }
    return "";
}

// The second helper takes its argument by value, so the move empties a copy and the caller's text
// can still be printed.
std::string ErrorOf(const std::string& text) {
    const std::string message = CopiedTextErrorOf(text);
    EXPECT_EQ(TakenTextErrorOf(text), message) << text;
    return message;
}

// With this prefix in the comparison, a text that wrongly parses fails even where nothing is
// expected after it, as for "{".
const std::string kNear = "Failure parsing JSON string near: ";

TEST(JsonReader, SyntaxErrorsNameWhereReadingStopped) {
    const struct {
        // A std::string with an explicit length can hold a NUL byte, where a plain literal would
        // be cut short.
        std::string text;
        std::string near;
    } cases[] = {
        {"{", ""},
        {"{\"a\": }", "}"},
        {"{\"a\": 1,}", "}"},
        {"{\"a\" 1}", "1}"},
        {"{a: 1}", "a: 1}"},
        {"{\"a\": 1} x", "x"},
        {"{\"a\": 1}{}", "{}"},
        {"[1, 2]", "[1, 2]"},
        {"  \"text\"", "\"text\""},
        {"42", "42"},
        {"   ", ""},
        {"\xEF\xBB\xBF{}", "\xEF\xBB\xBF{}"},
        // at most 10 bytes of what follows
        {"{\"a\": 1} trailing garbage here", "trailing g"},
        {"{\"a\": xyz is long and more}", "xyz is lon"},
        // the text ends at its first NUL byte
        {std::string("{\"a\":\0}", 7), ""},
        {std::string("{} x\0yz", 7), "x"},
        // a raw control byte inside a string stays there and is refused
        {"{\"a\": \"x\vy\"}", "\vy\"}"},
        {"{\"a\": \"x\ny\"}", "\ny\"}"},
        // escapes read before the place where reading stops
        {"{\"a\\n\": \"b\\t\\u0041\" x}", "x}"},
        {"{\"a\": \"\\n\\n\\q end\"}", "\\q end\"}"},
        {"{\"a\": \"\\t\\ud800x\"}", "\\ud800x\"}"},
    };
    for (const auto& c : cases) {
        const std::string message = ErrorOf(c.text);
        EXPECT_EQ(message, kNear + c.near) << "text: " << c.text;
    }
}

TEST(JsonReader, AcceptedTexts) {
    const struct {
        std::string text;
        int fields;
    } cases[] = {
        {"", 0},
        {std::string("\0{", 2), 0},
        {"{}", 0},
        {" \t\r\n{ } \n", 0},
        {"\v{\f\"a\"\v:\f1\v,\"b\" : [\v1\f]}\f\v", 2},
        {std::string("{\"a\": 1}\0 garbage", 17), 1},
        {"{\"a\": \"\\u0000\\\"\\\\\\/\\b\\f\\n\\r\\t\"}", 1},
    };
    for (const auto& c : cases) {
        // Catching inside the loop names the refused text and lets the remaining cases run.
        try {
            EXPECT_EQ(bson::fromjson(c.text).nFields(), c.fields) << c.text;
        } catch (const bson::assertion& error) {
            ADD_FAILURE() << "text: " << c.text << " raised " << error.what();
        }
    }
}

TEST(JsonReader, CharPointerFormAndLength) {
    EXPECT_TRUE(bson::fromjson("").isEmpty());
    EXPECT_EQ(bson::fromjson("{\"a\": \"b\"}").getStringField("a"), std::string("b"));
    EXPECT_THROW(bson::fromjson("{\"a\": 1} x"), bson::assertion);

    // With a length pointer the reader stops after the object and the white space behind it.
    int len = -1;
    const bson::BSONObj object = bson::fromjson("{\"a\": 1} \v tail", &len);
    // The object takes 8 bytes and the space, vertical tab and space behind it 3 more, so 11 is
    // the offset of "tail".
    EXPECT_EQ(len, 11);
    EXPECT_EQ(object.getIntField("a"), 1);
    bson::fromjson("", &len);
    EXPECT_EQ(len, 0);
    EXPECT_THROW(bson::fromjson("{\"a\": }", &len), bson::assertion);
}

TEST(JsonReader, DeepNestingIsRefusedNotCrashing) {
    const auto nested = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i) text += "{\"a\":";
        text += "1";
        for (int i = 0; i < depth; ++i) text += "}";
        return text;
    };
    // The innermost int takes 4 bytes. Every level adds 8: a 4-byte size, a type byte, the name
    // "a" with its NUL, and an end byte. So 200 levels make 1604.
    EXPECT_EQ(bson::fromjson(nested(200)).objsize(), 8 * 200 + 4);
    EXPECT_NE(ErrorOf(nested(100000)), "");
    EXPECT_NE(ErrorOf("{\"a\":" + std::string(100000, '[')), "");
}

TEST(JsonReader, NumberKinds) {
    const struct {
        std::string number;
        bson::BSONType type;
        // What numberLong() gives after conversion: -2.5 is cut towards zero to -2, and a double
        // beyond the range stops at LLONG_MAX.
        long long integer;
        double real;
    } cases[] = {
        {"0", bson::NumberInt, 0, 0},
        {"2147483647", bson::NumberInt, 2147483647, 2147483647.0},
        {"-2147483648", bson::NumberInt, INT_MIN, -2147483648.0},
        {"2147483648", bson::NumberLong, 2147483648LL, 2147483648.0},
        {"-2147483649", bson::NumberLong, -2147483649LL, -2147483649.0},
        {"9223372036854775807", bson::NumberLong, LLONG_MAX, 9223372036854775807.0},
        {"1.5", bson::NumberDouble, 1, 1.5},
        {"-2.5", bson::NumberDouble, -2, -2.5},
        {"1e3", bson::NumberDouble, 1000, 1000.0},
        {"1.0", bson::NumberDouble, 1, 1.0},
        {"18446744073709551615", bson::NumberDouble, LLONG_MAX, 18446744073709551615.0},
    };
    for (const auto& c : cases) {
        const bson::BSONObj object = bson::fromjson("{\"n\": " + c.number + "}");
        const bson::BSONElement n = object["n"];
        EXPECT_EQ(n.type(), c.type) << c.number;
        EXPECT_TRUE(n.isNumber()) << c.number;
        EXPECT_EQ(n.numberLong(), c.integer) << c.number;
        EXPECT_DOUBLE_EQ(n.numberDouble(), c.real) << c.number;
        // Int(), Long() and Double() do not convert: 2147483648 is a NumberLong, so Int() gives 0
        // while numberLong() gives the value.
        EXPECT_EQ(n.Int(), c.type == bson::NumberInt ? c.integer : 0) << c.number;
        EXPECT_EQ(n.Long(), c.type == bson::NumberLong ? c.integer : 0) << c.number;
        EXPECT_EQ(n.Double(), c.type == bson::NumberDouble ? c.real : 0.0) << c.number;
    }
}

TEST(JsonReader, FieldsKeepOrderAndDuplicatesAndLookupFindsTheFirst) {
    const bson::BSONObj object = bson::fromjson("{\"b\": 1, \"a\": \"x\", \"b\": 3, \"c\": null}");
    std::vector<std::string> names;
    for (const bson::BSONElement& element : object) names.push_back(element.fieldName());
    EXPECT_EQ(names, (std::vector<std::string>{"b", "a", "b", "c"}));
    EXPECT_EQ(object.nFields(), 4);
    EXPECT_EQ(object.getIntField("b"), 1);

    std::vector<std::string> iterated;
    bson::BSONObjIterator it(object);
    while (it.more()) iterated.push_back(it.next().fieldName());
    EXPECT_EQ(iterated, names);
    // Calling next() past the last field is allowed and gives an end element.
    EXPECT_TRUE(it.next().eoo());
}

TEST(JsonReader, StringsKeepEmbeddedNul) {
    const bson::BSONObj object = bson::fromjson("{\"s\": \"a\\u0000b\", \"u\": \"caf\\u00e9 \xE2\x82\xAC\"}");
    // String() goes by the stored length and keeps all 3 bytes, while the C string forms below end
    // at the NUL.
    EXPECT_EQ(object["s"].String(), std::string("a\0b", 3));
    EXPECT_STREQ(object["s"].valuestr(), "a");
    EXPECT_STREQ(object.getStringField("s"), "a");
    EXPECT_EQ(object["u"].String(), "caf\xC3\xA9 \xE2\x82\xAC");
}

}  // namespace
