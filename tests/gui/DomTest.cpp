#include "GuiSession.h"

#include <stdexcept>
#include <vector>

namespace Tarnwick::Testing {
namespace {

using Engine::Element;
using Engine::Value;

class DomTest : public GuiTest {
protected:
    Element Find(const std::string& selector) {
        auto root = main->Root();
        EXPECT_TRUE(root.has_value());
        auto found = root->SelectFirst(selector);
        if (!found)
            throw std::runtime_error("no element " + selector);
        return std::move(*found);
    }
    int HandlesHeld() { return Eval("return __tarnwickBridge.counts().elements;").ToInt(); }
};

TEST_F(DomTest, ValuesReadAsTheFormHoldsThem) {
    OpenMain();
    struct Case {
        const char* selector;
        Value expected;
    };
    const Case cases[] = {
        {"#name", Value::String("Ada")},
        {"#count", Value::Int(42)},
        {"#ratio", Value::Double(2.5)},
        {"#empty", Value::String("")},
        {"#machine", Value::Int(2)},
        {"#nothing", Value()},
        {"#text", Value::String(" Hello world")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Find(c.selector).GetValue(), c.expected) << c.selector;
}

TEST_F(DomTest, WritesReachTheDocument) {
    OpenMain();
    Find("#name").SetValue(Value::String("Grace"));
    Find("#count").SetValue(Value::Int(7));
    Find("#machine").SetValue(Value::Int(1));
    Find("#flag").SetChecked(false);
    Find("#off").SetChecked(true);
    EXPECT_EQ(Eval("return document.getElementById('name').value;"), Value::String("Grace"));
    EXPECT_EQ(Find("#count").GetValue(), Value::Int(7));
    EXPECT_EQ(Find("#machine").GetValue(), Value::Int(1));
    EXPECT_FALSE(Find("#flag").IsChecked());
    EXPECT_TRUE(Find("#off").IsChecked());
    // A non-numeric option value reads as its text.
    Find("#machine").SetValue(Value::String("x"));
    EXPECT_EQ(Find("#machine").GetValue(), Value::String("x"));
}

TEST_F(DomTest, TextMarkupAndChildren) {
    OpenMain();
    EXPECT_EQ(Find("#text").GetText(), " Hello world");
    Element list = Find("#list");
    list.SetInnerHtml("<li>alpha</li><li>beta &amp; gamma</li><li>delta</li>");
    auto second = list.NthChild(1);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->GetText(), "beta & gamma");
    EXPECT_FALSE(list.NthChild(3));
    EXPECT_FALSE(list.NthChild(-1));
}

TEST_F(DomTest, MissingElementsAndBadSelectors) {
    OpenMain();
    auto root = main->Root();
    ASSERT_TRUE(root);
    EXPECT_FALSE(root->SelectFirst("#no_such_element"));
    EXPECT_THROW(root->SelectFirst("#["), std::runtime_error);
    // The selector is matched below the element it is asked of.
    EXPECT_FALSE(Find("#list").SelectFirst("#name"));
}

TEST_F(DomTest, StepsRunInOrderInOneCallAndStopAtAMissingElement) {
    OpenMain();
    using Op = Engine::ElementStep::Operation;
    auto root = main->Root();
    ASSERT_TRUE(root);
    const std::vector<Value> answers = root->Apply({
        {"#name", Op::SetValue, Value::String("Grace \"&\" <Hopper>")},
        {"#name", Op::GetValue, Value()},
        {"#count", Op::SetValue, Value::Int(7)},
        {"#count", Op::GetValue, Value()},
        {"#flag", Op::SetChecked, Value::Bool(false)},
        {"#flag", Op::IsChecked, Value()},
        {"#off", Op::IsChecked, Value()},
    });
    const std::vector<Value> expected = {Value(),           Value::String("Grace \"&\" <Hopper>"),
                                         Value(),           Value::Int(7),
                                         Value(),           Value::Bool(false),
                                         Value::Bool(false)};
    EXPECT_EQ(answers, expected);

    // The steps before the missing element are done; neither it nor the ones after it.
    const std::vector<Value> partial = root->Apply({
        {"#name", Op::SetValue, Value::String("Ada")},
        {"#no_such_element", Op::SetValue, Value::String("lost")},
        {"#off", Op::SetChecked, Value::Bool(true)},
    });
    EXPECT_EQ(partial.size(), 1u);
    EXPECT_EQ(Find("#name").GetValue(), Value::String("Ada"));
    EXPECT_FALSE(Find("#off").IsChecked());

    // No step leaves a handle behind; selectors are matched below the element asked.
    const int held = HandlesHeld();
    EXPECT_EQ(
        root->Apply({{"#name", Op::GetValue, Value()}, {"#off", Op::IsChecked, Value()}}).size(),
        2u);
    EXPECT_EQ(HandlesHeld(), held);
    EXPECT_TRUE(Find("#list").Apply({{"#name", Op::GetValue, Value()}}).empty());
    EXPECT_THROW(root->Apply({{"#[", Op::GetValue, Value()}}), std::runtime_error);
}

TEST_F(DomTest, HandlesAreReleasedOnEveryPath) {
    OpenMain();
    const int before = HandlesHeld();
    {
        auto root = main->Root();
        auto list = root->SelectFirst("#list");
        auto first = list->NthChild(0);
        Element moved = std::move(*first);
        EXPECT_EQ(moved.GetText(), "one");
        EXPECT_THROW(root->SelectFirst("#["), std::runtime_error);
    }
    try {
        auto root = main->Root();
        auto name = root->SelectFirst("#name");
        throw std::runtime_error("leaving early");
    } catch (const std::runtime_error&) {
    }
    // Releases are posted without waiting: let them arrive.
    EXPECT_TRUE(PumpUntil([&] { return HandlesHeld() == before; }));
}

TEST_F(DomTest, NoRootBeforeTheFirstDocument) {
    main = &Engine::Window::CreateMain({});
    EXPECT_FALSE(main->Root());
}

TEST_F(DomTest, OperationsOnAClosedWindowFail) {
    OpenMain();
    Element name = Find("#name");
    main->Close();
    EXPECT_FALSE(main->IsOpen());
    EXPECT_FALSE(main->Root());
    EXPECT_THROW(name.GetValue(), std::runtime_error);
    EXPECT_THROW(main->CallFunction("addOne", {Value::Int(1)}), std::runtime_error);
}

TEST_F(DomTest, AWaitGivesUpWhenTheEngineQuits) {
    OpenMain();
    // Quit while native code waits for a promise that never settles.
    g_timeout_add(
        200,
        [](gpointer) -> gboolean {
            Engine::Quit();
            return G_SOURCE_REMOVE;
        },
        nullptr);
    EXPECT_THROW(main->CallFunction("never", {}), std::runtime_error);
    EXPECT_TRUE(Engine::HasStopped());
    // Nothing waits any more once the engine has stopped.
    EXPECT_THROW(main->Root(), std::runtime_error);
}

} // namespace
} // namespace Tarnwick::Testing
