#include "engine/webview2/Json.h"
#include "engine/webview2/Text.h"
#include "engine/webview2/ValueCodec.h"

#include <cmath>
#include <gtest/gtest.h>

namespace Tarnwick::Testing {
namespace {

using namespace Engine::Backend;
using Engine::Value;

Value Decode(const std::string& json) {
    const auto parsed = ParseJson(json);
    EXPECT_TRUE(parsed) << json;
    return parsed ? DecodeValue(&*parsed, {}) : Value();
}

TEST(BridgeJson, ReadsWhatTheWebViewSends) {
    const auto message = ParseJson(
        R"( {"call": 7, "message": {"name": "launch", "args": [{"t":"s","v":"a\"b\\c\n\u00e9\ud83d\ude00"},
            {"t":"i","v":-2147483648}, {"t":"b","v":true}, {"t":"u"}, null, false, 1.5e3]}} )");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->Member("call")->number, 7);
    const JsonValue& args = *message->Member("message")->Member("args");
    ASSERT_EQ(args.items.size(), 7u);
    EXPECT_EQ(args.items[0].Member("v")->text, "a\"b\\c\n\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(args.items[1].Member("v")->number, -2147483648.0);
    EXPECT_TRUE(args.items[2].Member("v")->boolean);
    EXPECT_EQ(args.items[4].kind, JsonValue::Kind::Null);
    EXPECT_EQ(args.items[5].kind, JsonValue::Kind::Bool);
    EXPECT_FALSE(args.items[5].boolean);
    EXPECT_EQ(args.items[6].number, 1500);
    EXPECT_EQ(message->Member("missing"), nullptr);
}

TEST(BridgeJson, RefusesWhatIsNoJson) {
    const std::string deep(100, '[');
    for (const std::string& text :
         {std::string(""), std::string("{"), std::string("{\"a\" 1}"), std::string("[1,]"),
          std::string("\"open"), std::string("\"\\x\""), std::string("\"\\u12\""),
          std::string("{} trailing"), std::string("nul"), deep + std::string(100, ']')})
        EXPECT_FALSE(ParseJson(text)) << text;
    // A lone surrogate is kept as the replacement character, not dropped.
    EXPECT_EQ(ParseJson(R"("x\ud800y")")->text, "x\xEF\xBF\xBDy");
}

TEST(BridgeJson, QuotedTextReadsBackUnchanged) {
    for (const std::string& text :
         {std::string(""), std::string("plain"), std::string("\"quotes\" and \\backslashes\\"),
          std::string("tab\tline\nreturn\r\x01\x1f"),
          std::string("</script> \xC3\xA9 \xE2\x80\xA8")}) {
        const auto read = ParseJson(JsonQuote(text));
        ASSERT_TRUE(read) << JsonQuote(text);
        EXPECT_EQ(read->text, text);
    }
}

TEST(BridgeValues, DecodesEachKind) {
    EXPECT_EQ(Decode(R"({"t":"u"})"), Value());
    EXPECT_EQ(Decode(R"({"t":"b","v":true})"), Value::Bool(true));
    EXPECT_EQ(Decode(R"({"t":"i","v":42})"), Value::Int(42));
    EXPECT_EQ(Decode(R"({"t":"i","v":-7})"), Value::Int(-7));
    EXPECT_EQ(Decode(R"({"t":"d","v":0.5})"), Value::Double(0.5));
    EXPECT_EQ(Decode(R"({"t":"s","v":"text"})"), Value::String("text"));
    // JSON carries NaN as null.
    const Value notANumber = Decode(R"({"t":"d","v":null})");
    EXPECT_EQ(notANumber.GetType(), Value::Type::Double);
    EXPECT_EQ(notANumber.ToString(), "NaN");
    // Script strings reach native code in the program's narrow encoding.
    EXPECT_EQ(Decode(R"({"t":"s","v":"caf\u00e9"})"), Value::String(Utf8ToNarrow("caf\xC3\xA9")));
    // Anything malformed is undefined, never a crash.
    EXPECT_EQ(Decode(R"({"t":"x","v":1})"), Value());
    EXPECT_EQ(Decode(R"([1])"), Value());
    EXPECT_EQ(Decode(R"({"t":"f"})"), Value());
}

TEST(BridgeValues, EncodesWhatTheBridgeDecodes) {
    struct Case {
        Value value;
        std::string json;
    };
    const Case cases[] = {
        {Value(), R"({"t":"u"})"},
        {Value::Bool(false), R"({"t":"b","v":false})"},
        {Value::Int(-3), R"({"t":"i","v":-3})"},
        {Value::Double(0.25), R"({"t":"d","v":"0.25"})"},
        {Value::Double(std::nan("")), R"({"t":"d","v":"NaN"})"},
        {Value::String("say \"hi\"\n"), R"({"t":"s","v":"say \"hi\"\n"})"},
        // A function of no document of this window travels as undefined.
        {Value::Function(nullptr), R"({"t":"u"})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EncodeValue(c.value, nullptr), c.json) << c.json;
    EXPECT_EQ(EncodeValues({Value::Int(1), Value::String("x")}, nullptr),
              R"([{"t":"i","v":1},{"t":"s","v":"x"}])");
    EXPECT_EQ(EncodeValues({}, nullptr), "[]");
}

TEST(BridgeValues, RepliesAreTheObjectsTheBridgeReads) {
    EXPECT_EQ(ValueReply(Value::Int(5), nullptr), R"({"value":{"t":"i","v":5}})");
    EXPECT_EQ(DataReply(std::nullopt), R"({"json":null})");
    EXPECT_EQ(ParseJson(DataReply(R"({"a":[1,"b"]})"))->Member("json")->text, R"({"a":[1,"b"]})");
    EXPECT_EQ(ParseJson(ErrorReply("It \"failed\"\\"))->Member("error")->text, "It \"failed\"\\");
    EXPECT_TRUE(ParseJson(MissingReply())->Member("missing")->boolean);
}

} // namespace
} // namespace Tarnwick::Testing
