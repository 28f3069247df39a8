#include <cfloat>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include <bson/bson.h>

#include "support/FuzzRegressions.h"

namespace {

// Every kept input either reads, and then writes a line that reads again, or raises the
// reader's error; none may crash or draw a sanitizer report.
TEST(JsonReaderFuzzRegression, KeptInputsReadOrRaiseTheReaderError) {
    const auto inputs = qel::test::FuzzRegressionInputs("bson_reader");
    ASSERT_FALSE(inputs.empty());
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.first);
        try {
            const bson::BSONObj object = bson::fromjson(input.second);
            EXPECT_NO_THROW(bson::fromjson(object.jsonString()));
        } catch (const bson::assertion& error) {
            EXPECT_EQ(error.getCode(), 10340);
        }
    }
}

// Numbers at the edges of the double conversion: a zero significand is zero whatever its
// exponent, a number beyond the largest double is refused, one below the smallest is zero.
TEST(JsonReaderFuzzRegression, DoublesAtTheEdgesOfTheirRange) {
    const struct {
        const char* number;
        bool parses;
        double value;
    } cases[] = {
        {"0e-30", true, 0.0},
        {"-0.0e304", true, -0.0},
        {"0.000e-25", true, 0.0},
        {"-0e400", false, 0.0},  // refused by the grammar's own exponent bound
        {"1.7976931348623158e308", true, DBL_MAX},
        {"9e308", false, 0.0},
        {"1.8e308", false, 0.0},
        {"-1.7976931348623159e308", false, 0.0},
        {"1e-400", true, 0.0},
        {"-1e-400", true, -0.0},
        {"4.9e-324", true, 4.9406564584124654e-324},
        {"0.00001e310", true, 1e305},
        {"0.1", true, 0.1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        const std::string text = std::string("{\"n\": ") + c.number + "}";
        if (!c.parses) {
            EXPECT_THROW(bson::fromjson(text), bson::assertion);
            continue;
        }
        const bson::BSONElement n = bson::fromjson(text)["n"];
        EXPECT_EQ(n.type(), bson::NumberDouble);
        EXPECT_EQ(n.Double(), c.value);
        EXPECT_EQ(std::signbit(n.Double()), std::signbit(c.value));
    }
}

}  // namespace
