#include "GuiSession.h"

#include <stdexcept>
#include <thread>

namespace Tarnwick::Testing {
namespace {

using Engine::Value;

using BridgeTest = GuiTest;

TEST_F(BridgeTest, ArgumentsArriveWithTheirTypes) {
    OpenMain();
    Eval("await view.record(7, -2147483648, 2147483648, 2.5, -0, true, 'text', undefined, null, "
         "document.getElementById('text'), {a: 1}, NaN);");
    ASSERT_EQ(calls.size(), 1u);
    const std::vector<Value>& args = calls[0].args;
    ASSERT_EQ(args.size(), 12u);
    EXPECT_EQ(args[0], Value::Int(7));
    EXPECT_EQ(args[1], Value::Int(-2147483647 - 1));
    EXPECT_EQ(args[2], Value::Double(2147483648.0));
    EXPECT_EQ(args[3], Value::Double(2.5));
    EXPECT_EQ(args[4], Value::Int(0));
    EXPECT_EQ(args[5], Value::Bool(true));
    EXPECT_EQ(args[6], Value::String("text"));
    EXPECT_TRUE(args[7].IsUndefined());
    EXPECT_TRUE(args[8].IsUndefined());
    EXPECT_EQ(args[9], Value::String("[object HTMLDivElement]"));
    EXPECT_EQ(args[10], Value::String("[object Object]"));
    EXPECT_EQ(args[11].ToString(), "NaN");
}

TEST_F(BridgeTest, ResultsResolveThePromise) {
    OpenMain();
    EXPECT_EQ(Eval("const v = await view.echo(41); return v + 1;"), Value::Int(42));
    EXPECT_EQ(Eval("return await view.echo('a \"quoted\"\\n\\u00e9 text');"),
              Value::String("a \"quoted\"\n\xc3\xa9 text"));
    EXPECT_EQ(Eval("return typeOf(await view.echo(undefined));"), Value::String("undefined"));
    EXPECT_EQ(Eval("return await view.echo(false);"), Value::Bool(false));
    EXPECT_EQ(Eval("return String(await view.echo(1e21));"), Value::String("1e+21"));
}

TEST_F(BridgeTest, UnhandledCallsRejectAsMissingMethods) {
    OpenMain();
    const char* cases[] = {
        "view.noSuchFunction()", // unknown name
        "view.echo()",           // wrong count for the app's handler
        "view.echo(1, 2)",       //
        "view.fileExists()",     // wrong count for an engine service
        "view.dialog('dialog.html', {}, 10)",
    };
    for (const char* call : cases) {
        const Value outcome = Eval(std::string("try { await ") + call +
                                   "; return 'resolved'; } catch (e) { return e.name + ': ' + "
                                   "e.message; }");
        const std::string name = std::string(call).substr(5, std::string(call).find('(') - 5);
        EXPECT_EQ(outcome.ToString(), "TypeError: view." + name + " is not a function") << call;
    }
    EXPECT_TRUE(calls.empty());
}

TEST_F(BridgeTest, NativeFailuresRejectWithTheirText) {
    OpenMain();
    EXPECT_EQ(Eval("try { await view.fail('it broke'); } catch (e) { return e.message; }"),
              Value::String("it broke"));
}

TEST_F(BridgeTest, CallFunctionAwaitsResultsAndPromises) {
    OpenMain();
    EXPECT_EQ(main->CallFunction("addOne", {Value::Int(41)}), Value::Int(42));
    EXPECT_EQ(main->CallFunction("addOne", {Value::Double(0.5)}), Value::Double(1.5));
    EXPECT_EQ(main->CallFunction("echoAll", {Value::Bool(true), Value(), Value::String("s")}),
              Value::String("true|undefined|s"));
    EXPECT_EQ(main->CallFunction("typeOf", {Value::Double(2147483648.0)}), Value::String("number"));
    EXPECT_EQ(main->CallFunction("settleLater", {Value::Int(100), Value::String("later")}),
              Value::String("later"));
    EXPECT_TRUE(main->CallFunction("settleLater", {Value::Int(0), Value()}).IsUndefined());
    // Bytes that are no UTF-8 arrive as replacement characters, in arguments and in replies.
    EXPECT_EQ(main->CallFunction("echoAll", {Value::String("bad \xff byte")}),
              Value::String("bad \xef\xbf\xbd byte"));
    extraHandler = [](const std::string& name, const std::vector<Value>&) -> std::optional<Value> {
        if (name == "latin1")
            return Value::String("caf\xe9");
        return std::nullopt;
    };
    EXPECT_EQ(Eval("return await view.latin1();"), Value::String("caf\xef\xbf\xbd"));
}

TEST_F(BridgeTest, CallFunctionFailuresThrowTheScriptsText) {
    OpenMain();
    const auto messageOf = [&](const std::string& name,
                               const std::vector<Value>& args) -> std::string {
        try {
            main->CallFunction(name, args);
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "no exception";
    };
    EXPECT_NE(messageOf("throws", {}).find("boom from script"), std::string::npos);
    EXPECT_NE(messageOf("rejectLater", {Value::Int(50), Value::String("rejected late")})
                  .find("rejected late"),
              std::string::npos);
    EXPECT_NE(messageOf("notDefinedAnywhere", {}).find("is not a function"), std::string::npos);
}

TEST_F(BridgeTest, ScriptFunctionsAsArgumentsCanBeInvokedAndReleased) {
    OpenMain();
    const auto functionsHeld = [&] {
        return Eval("return __tarnwickBridge.counts().functions;").ToInt();
    };
    const int before = functionsHeld();
    ASSERT_EQ(Eval("return await view.keep(remember);"), Value::Bool(true));
    ASSERT_TRUE(keptFunction);
    EXPECT_EQ(functionsHeld(), before + 1);

    const Value result =
        keptFunction->Invoke({Value::Bool(false), Value::Int(56), Value::String("failed")});
    EXPECT_EQ(result, Value::Int(3));
    EXPECT_EQ(Eval("return JSON.stringify(window.received);"),
              Value::String("[[false,56,\"failed\"]]"));

    // A native copy handed back to script is the same function.
    EXPECT_EQ(main->CallFunction("typeOf", {Value::Function(keptFunction)}),
              Value::String("function"));

    // The last copy dies on a worker thread; the UI thread drops the script's reference.
    std::thread worker([function = std::move(keptFunction)]() mutable { function.reset(); });
    worker.join();
    EXPECT_TRUE(PumpUntil([&] { return functionsHeld() == before; }));
}

TEST_F(BridgeTest, InvokingAFunctionOfAClosedWindowFails) {
    OpenMain();
    Eval("await view.keep(remember);");
    ASSERT_TRUE(keptFunction);
    main->Close();
    EXPECT_THROW(keptFunction->Invoke({}), std::runtime_error);
    keptFunction.reset(); // and dropping it is harmless
}

} // namespace
} // namespace Tarnwick::Testing
