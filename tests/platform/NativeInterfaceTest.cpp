// The engine's native-call interface: typed values, signatures, and the desktop
// bridge on which no class exists.
#include <gtest/gtest.h>

#include "engine/native/DesktopBridge.h"
#include "engine/native/NativeBridge.h"
#include "engine/native/NativeError.h"
#include "engine/native/NativeSignature.h"

namespace lumo::engine {
namespace {

// Checks the pieces a native call is made of and the bridge that carries it out. Values hold a
// type next to their content and give a descriptor; signatures are parsed from text or put
// together from such descriptors. Bridge calls return a result that is either a value or an error
// message. The installed bridge is shared by the whole process, so tests that change it put the
// default back.
TEST(NativeValueTypes, IntAndLongStayApartAndReadsAreTyped) {
    NativeValue i = NativeValue::Int(7), l = NativeValue::Long(7);
    // Type counts in equality: both hold 7, but they stand for different parameter types.
    EXPECT_FALSE(i == l);
    EXPECT_EQ(i.Descriptor(), "I");
    EXPECT_EQ(l.Descriptor(), "J");
    EXPECT_EQ(i.AsInt(), 7);
    // Reads do not convert, not even from int to long, which would lose nothing.
    EXPECT_THROW(i.AsLong(), NativeError);
    EXPECT_THROW(l.AsInt(), NativeError);
    EXPECT_THROW(NativeValue::Boolean(true).AsString(), NativeError);
    // A value made without arguments is void and has nothing to read.
    EXPECT_THROW(NativeValue().AsBoolean(), NativeError);
}

TEST(NativeValueTypes, NullStringsAndObjectsStayNull) {
    NativeValue s = NativeValue::String(std::nullopt);
    EXPECT_TRUE(s.IsNull());
    EXPECT_EQ(s.AsString(), std::nullopt);
    // An empty string is a real value and must stay distinct from a null one.
    EXPECT_FALSE(NativeValue::String(std::string()).IsNull());
    EXPECT_FALSE(s == NativeValue::String(std::string()));
    // A null object keeps its class name, since the descriptor is still needed to build a
    // signature.
    NativeValue o = NativeValue::Object(nullptr, "java.util.HashMap");
    EXPECT_TRUE(o.IsNull());
    EXPECT_EQ(o.Descriptor(), "Ljava/util/HashMap;");
    EXPECT_EQ(NativeValue::String("x").Descriptor(), "Ljava/lang/String;");
    EXPECT_EQ(NativeValue().Descriptor(), "V");
}

TEST(NativeSignatureText, ParsesAndBuildsSignatures) {
    struct Case {
        const char* text;
        bool ok;
        std::vector<std::string> params;
        std::string result;
    };
    // The refused texts cover void as a parameter, a missing bracket at either end, a class name
    // without its semicolon or without any letters, text after the result, and no result at all.
    const Case cases[] = {
        {"()V", true, {}, "V"},
        {"(IJ)V", true, {"I", "J"}, "V"},
        {"(ILjava/util/HashMap;)Z", true, {"I", "Ljava/util/HashMap;"}, "Z"},
        {"(Ljava/lang/Object;Ljava/lang/Object;)Ljava/lang/Object;", true, {"Ljava/lang/Object;", "Ljava/lang/Object;"}, "Ljava/lang/Object;"},
        {"([I[Ljava/lang/String;)[B", true, {"[I", "[Ljava/lang/String;"}, "[B"},
        {"(V)V", false, {}, ""},
        {"(I", false, {}, ""},
        {"I)V", false, {}, ""},
        {"(Ljava/lang/String)V", false, {}, ""},
        {"(L;)V", false, {}, ""},
        {"()VV", false, {}, ""},
        {"()", false, {}, ""},
    };
    for (const Case& c : cases) {
        auto sig = NativeSignature::Parse(c.text);
        ASSERT_EQ(sig.has_value(), c.ok) << c.text;
        if (!sig) continue;
        EXPECT_EQ(sig->params, c.params) << c.text;
        EXPECT_EQ(sig->result, c.result) << c.text;
        // Writing a parsed signature out again must give the same text.
        EXPECT_EQ(sig->Text(), c.text);
    }
    EXPECT_EQ(NativeSignature::Of({NativeValue::String("a"), NativeValue::Int(1), NativeValue::Long(2), NativeValue::Boolean(true),
                                   NativeValue::Float(1.0f), NativeValue::Object(nullptr, "java.util.HashMap")},
                                  "Z"),
              "(Ljava/lang/String;IJZFLjava/util/HashMap;)Z");
}

TEST(NativeBridgeDesktop, NoClassIsFoundAndEveryCallFailsWithAMessage) {
    // Installing null selects the desktop bridge, whatever an earlier test left behind.
    NativeBridge::Install(nullptr);
    NativeBridge& bridge = NativeBridge::Current();
    ASSERT_NE(dynamic_cast<DesktopBridge*>(&bridge), nullptr);
    auto cls = bridge.FindClass("com.common.android.InternalInterfaceManager");
    EXPECT_FALSE(cls.Ok());
    // The message has to name the class that was looked for.
    EXPECT_NE(cls.Error().find("com.common.android.InternalInterfaceManager"), std::string::npos);
    EXPECT_THROW(cls.ValueOrThrow(), NativeError);
    EXPECT_FALSE(bridge.CurrentActivity().Ok());
    EXPECT_FALSE(bridge.CallMethod(NativeValue(), "x", "()V", {}).Ok());
    EXPECT_FALSE(bridge.GetStaticField(NativeClass{"a.B"}, "instance", "La/B;").Ok());
    EXPECT_FALSE(bridge.NewObject(NativeClass{"a.B"}, "()V", {}).Ok());
}

TEST(NativeBridgeDesktop, InstallingABridgeChangesTheGeneration) {
    unsigned long long before = NativeBridge::Generation();
    NativeBridge::Install(std::make_shared<DesktopBridge>());
    // Only a difference is required, not a particular next number.
    EXPECT_NE(NativeBridge::Generation(), before);
    // Puts the default bridge back for the tests that run later in the same process.
    NativeBridge::Install(nullptr);
}

}  // namespace
}  // namespace lumo::engine
