/*
 * Tests run-time type descriptions and the JSON reading and writing built on them. The Demo
 * classes describe themselves in static Reflect functions, the enums get their name tables in
 * DemoModule, and that function registers both as one module. The fixture calls it before each of
 * its tests, which then look up types by C++ type or by name and use the results to cast,
 * construct, set members, call methods and fill objects from JSON. The last suite needs no fixture
 * because it reads built-in number types only.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Zr/Reflection.h"
#include "Zr/ReflectionJson.h"

namespace Demo {

// The values leave a gap, so a name cannot be mapped by its position: Running is second in the
// list but has the number 3.
enum class Mode { Idle = 0, Running = 3 };
// 44 is what 300 becomes when cut to eight bits (300 - 256), so a read that wrapped would land on
// a real enumerator.
enum class Small : std::uint8_t { One = 1, FortyFour = 44 };
enum class Signed : std::int8_t { Low = -100 };

struct IShape {
  virtual ~IShape() = default;
  virtual int Sides() const = 0;
  static void Reflect(Zr::ClassBuilder<IShape>& c) { c.Name("Demo.IShape").Interface(); }
};
struct INamed {
  virtual ~INamed() = default;
  virtual std::string Label() const = 0;
  static void Reflect(Zr::ClassBuilder<INamed>& c) { c.Name("Demo.INamed").Interface(); }
};
struct Inner {
  int a = 0;
  std::string b;
  static void Reflect(Zr::ClassBuilder<Inner>& c) {
    c.Name("Demo.Inner").Field<&Inner::a>("a").Field<&Inner::b>("b");
  }
};
// Two polymorphic bases mean that a Square and its INamed part have different addresses, which the
// upcast test relies on. Grow and Touch both raise calls, so the count shows which reflected calls
// really ran.
struct Square : IShape, INamed {
  int size = 1;
  Mode mode = Mode::Idle;
  Inner inner;
  float ratio = 0;
  std::shared_ptr<IShape> neighbour;
  int calls = 0;
  int Sides() const override { return 4; }
  std::string Label() const override { return "square"; }
  void Grow(int by) {
    size += by;
    ++calls;
  }
  void Touch() { ++calls; }
  static void Reflect(Zr::ClassBuilder<Square>& c) {
    c.Name("Demo.Square")
        .Base<IShape>()
        .Base<INamed>()
        .Field<&Square::size>("size")
        .Field<&Square::mode>("mode")
        .Field<&Square::inner>("inner")
        .Field<&Square::ratio>("ratio")
        .Inject<&Square::neighbour>("neighbour")
        .Point<&Square::calls>("calls", "Exit", {"Done"})
        .Method<&Square::Grow>("Grow")
        .Method<&Square::Touch>("Touch");
  }
};
struct Holder {
  explicit Holder(std::shared_ptr<IShape> s, std::shared_ptr<INamed> n)
      : shape(std::move(s)), named(std::move(n)) {}
  std::shared_ptr<IShape> shape;
  std::shared_ptr<INamed> named;
  static void Reflect(Zr::ClassBuilder<Holder>& c) {
    // The argument types stand in the order of the C++ constructor. Callers pass untyped pointers,
    // so they have to fill their array in this same order.
    c.Name("Demo.Holder").Constructor<std::shared_ptr<IShape>, std::shared_ptr<INamed>>();
  }
};
template <class T>
struct IBox {
  virtual ~IBox() = default;
  // The word template is needed because the type of c depends on T; without it the < would parse
  // as less-than. As the first argument of GenericOf, IBox means the template itself, while in
  // ClassBuilder<IBox> it means IBox<T>.
  static void Reflect(Zr::ClassBuilder<IBox>& c) { c.template GenericOf<IBox, T>().Interface(); }
};
template <class T>
struct Box : IBox<T> {
  // The base is closed over the same T, which makes Box<Square> assignable to IBox<Square>.
  static void Reflect(Zr::ClassBuilder<Box>& c) { c.template GenericOf<Box, T>().template Base<IBox<T>>(); }
};

const Zr::Module& DemoModule() {
  return Zr::Registry::Instance().DefineModule("Demo.Shapes", {&Zr::BaseModule()}, [](Zr::ModuleBuilder& m) {
    // Registration order is visible through Types(): the lookup test expects Mode at index 0 and
    // IShape at index 1, so new entries belong after these.
    m.Enum<Mode>("Demo.Mode", {{"Idle", Mode::Idle}, {"Running", Mode::Running}});
    m.Class<IShape>().Class<INamed>().Class<Inner>().Class<Square>().Class<Holder>();
    m.GenericDefinition<IBox>("Demo.IBox`1", 1, true).GenericDefinition<Box>("Demo.Box`1", 1);
    // Closed generics are registered one by one. MakeGeneric finds Box<Square> because of this
    // line, and gives an empty id for Box<Holder>, which is not listed.
    m.Class<IBox<Square>>().Class<Box<Square>>();
    m.Enum<Small>("Demo.Small", {{"One", Small::One}, {"FortyFour", Small::FortyFour}});
    m.Enum<Signed>("Demo.Signed", {{"Low", Signed::Low}});
  });
}

}  // namespace Demo

using namespace Demo;

class ReflectionTest : public ::testing::Test {
 protected:
  // Runs before each test of the fixture, so a test works alone or in any order.
  void SetUp() override { DemoModule(); }
};

TEST_F(ReflectionTest, NamesLookupAndModuleOrder) {
  EXPECT_EQ(Zr::TypeOf<Square>().FullName(), "Demo.Square");
  EXPECT_EQ(Zr::TypeOf<Square>()->Name(), "Square");
  EXPECT_EQ(Zr::Registry::Instance().FindType("Demo.Square"), Zr::TypeOf<Square>());
  // int is found under its fixed-width name, which assumes a platform where int has 32 bits.
  EXPECT_EQ(Zr::Registry::Instance().FindType("std::int32_t"), Zr::TypeOf<int>());
  EXPECT_FALSE(Zr::Registry::Instance().FindType("Demo.Nothing"));
  EXPECT_EQ(fmt::format("'{0}'", Zr::TypeOf<IShape>()), "'Demo.IShape'");
  const auto& types = DemoModule().Types();
  // Stops the test before the indexing below if the list is too short. It is a lower bound, so
  // adding types to the module does not break it.
  ASSERT_GE(types.size(), 5u);
  EXPECT_EQ(types[0], Zr::TypeOf<Mode>());
  EXPECT_EQ(types[1], Zr::TypeOf<IShape>());
  EXPECT_EQ(DemoModule().References().at(0), &Zr::BaseModule());
  // Defining again returns the same module and registers nothing twice.
  EXPECT_EQ(&DemoModule(), Zr::Registry::Instance().FindModule("Demo.Shapes"));
}

TEST_F(ReflectionTest, FlagsAndAssignability) {
  EXPECT_TRUE(Zr::TypeOf<IShape>()->IsInterface());
  EXPECT_TRUE(Zr::TypeOf<IShape>()->IsAbstract());
  EXPECT_FALSE(Zr::TypeOf<Square>()->IsAbstract());
  // Read the call from the target's side: A->IsAssignableFrom(B) asks whether a B can be held as
  // an A.
  EXPECT_TRUE(Zr::TypeOf<IShape>()->IsAssignableFrom(Zr::TypeOf<Square>()));
  EXPECT_TRUE(Zr::TypeOf<Square>()->IsAssignableFrom(Zr::TypeOf<Square>()));
  EXPECT_FALSE(Zr::TypeOf<Square>()->IsAssignableFrom(Zr::TypeOf<IShape>()));
  // Holder has an IShape member but does not derive from it, and only inheritance counts.
  EXPECT_FALSE(Zr::TypeOf<IShape>()->IsAssignableFrom(Zr::TypeOf<Holder>()));
  EXPECT_FALSE(Zr::TypeOf<IShape>()->Constructor());
  // Square's Reflect names no constructor, yet one is expected here, so the default constructor is
  // picked up without being declared.
  EXPECT_TRUE(Zr::TypeOf<Square>()->Constructor());
}

TEST_F(ReflectionTest, UpcastsAdjustPointersForSecondBase) {
  auto sq = std::make_shared<Square>();
  Zr::ObjectPtr obj = Zr::ObjectPtr::From(sq);
  EXPECT_EQ(obj.Type(), Zr::TypeOf<Square>());
  auto named = obj.As<INamed>();
  ASSERT_TRUE(named);
  // Compares addresses, not just success: reusing the Square address unchanged as an INamed* would
  // miss the second base and make the Label call undefined.
  EXPECT_EQ(named.get(), static_cast<INamed*>(sq.get()));
  EXPECT_EQ(named->Label(), "square");
  // The two casts differ on a mismatch: As gives an empty pointer, Cast throws.
  EXPECT_FALSE(obj.As<Holder>());
  EXPECT_THROW(obj.Cast<Holder>(), Zr::InvalidCastException);
  // A pointer held through an interface still knows its registered dynamic type.
  std::shared_ptr<INamed> viaInterface = sq;
  Zr::ObjectPtr again = Zr::ObjectPtr::From(viaInterface);
  EXPECT_EQ(again.Type(), Zr::TypeOf<Square>());
  // Equal although one was made from a Square pointer and the other from the address of its INamed
  // part.
  EXPECT_EQ(again, obj);
  EXPECT_EQ(again.As<IShape>()->Sides(), 4);
}

TEST_F(ReflectionTest, ConstructorFieldsInjectionMethodsAndPoints) {
  const Zr::ConstructorInfo* ctor = Zr::TypeOf<Holder>()->Constructor();
  ASSERT_TRUE(ctor);
  ASSERT_EQ(ctor->Parameters.size(), 2u);
  EXPECT_EQ(ctor->Parameters[0], Zr::TypeOf<IShape>());
  auto sq = Zr::ObjectPtr::From(std::make_shared<Square>());
  // shared_ptr<void> forgets its type, so each argument must already point at the exact interface
  // part the constructor expects. Passing the plain Square pointer for the INamed parameter would
  // give it the wrong address.
  std::shared_ptr<void> args[] = {sq.CastTo(Zr::TypeOf<IShape>()), sq.CastTo(Zr::TypeOf<INamed>())};
  // The static cast is unchecked; it holds because ctor came from Holder's own type.
  auto holder = std::static_pointer_cast<Holder>(ctor->Invoke(args));
  EXPECT_EQ(holder->named->Label(), "square");

  Square s;
  auto size = Zr::TypeOf<Square>()->FindMember("size");
  ASSERT_TRUE(size.Member);
  size.Member->Ref<int>(&s) = 7;
  EXPECT_EQ(s.size, 7);
  // float is refused even though it usually has the same size as int: the type is compared, not
  // the width.
  EXPECT_THROW(size.Member->Ref<float>(&s), Zr::InvalidCastException);

  auto injected = Zr::TypeOf<Square>()->Members(Zr::MemberKind::Injected);
  ASSERT_EQ(injected.size(), 1u);
  EXPECT_EQ(injected[0].Member->Type, Zr::TypeOf<IShape>());
  auto other = std::make_shared<Square>();
  // Assign takes an untyped pointer too, so the value is first cast to the member's interface
  // type.
  injected[0].Member->Assign(&s, Zr::ObjectPtr::From(other).CastTo(Zr::TypeOf<IShape>()));
  EXPECT_EQ(s.neighbour.get(), static_cast<IShape*>(other.get()));

  auto points = Zr::TypeOf<Square>()->Members(Zr::MemberKind::Point);
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0].Member->PointKind, "Exit");
  EXPECT_EQ(points[0].Member->Attributes, std::vector<std::string>{"Done"});

  const Zr::MethodInfo* grow = Zr::TypeOf<Square>()->FindMethod("Grow");
  ASSERT_TRUE(grow);
  // size was set to 7 above, so growing by 3 gives 10.
  grow->Call(&s, 3);
  EXPECT_EQ(s.size, 10);
  // A float argument is not converted to int. The call is refused before Grow's body runs, as the
  // count of 2 below confirms: one Grow and one Touch.
  EXPECT_THROW(grow->Call(&s, 1.5f), Zr::InvalidCastException);
  Zr::TypeOf<Square>()->FindMethod("Touch")->Call(&s);
  EXPECT_EQ(s.calls, 2);
  EXPECT_EQ(Zr::TypeOf<Square>()->FindMethod("Nope"), nullptr);
}

TEST_F(ReflectionTest, GenericFamiliesCloseOverArguments) {
  Zr::TypeId def = Zr::GenericOf<Box>();
  EXPECT_TRUE(def->IsGenericDefinition());
  EXPECT_EQ(Zr::TypeOf<Box<Square>>().FullName(), "Demo.Box<Demo.Square>");
  EXPECT_EQ(Zr::TypeOf<Box<Square>>()->GenericDefinition(), def);
  EXPECT_EQ(Zr::TypeOf<Box<Square>>()->GenericArguments().at(0), Zr::TypeOf<Square>());
  Zr::TypeId args[] = {Zr::TypeOf<Square>()};
  EXPECT_EQ(def->MakeGeneric(args), Zr::TypeOf<Box<Square>>());
  Zr::TypeId other[] = {Zr::TypeOf<Holder>()};
  EXPECT_FALSE(def->MakeGeneric(other));
  EXPECT_TRUE(Zr::TypeOf<IBox<Square>>()->IsAssignableFrom(Zr::TypeOf<Box<Square>>()));
}

TEST_F(ReflectionTest, JsonOverwritesSerialisedFieldsByName) {
  Square s;
  // Marks a nested field that the JSON leaves out, to show that inner is merged and not replaced
  // as a whole.
  s.inner.b = "keep";
  // The text also covers lenient input: "running" matches Running despite its case, the integer 1
  // fills a float, and the unknown key is skipped. Writing gives back the registered spelling,
  // "Running".
  Zr::Json::OverwriteFromText(
      Zr::TypeOf<Square>(), &s,
      R"({"size": 5, "mode": "running", "inner": {"a": 2}, "ratio": 1, "unknown": true})");
  EXPECT_EQ(s.size, 5);
  EXPECT_EQ(s.mode, Mode::Running);
  EXPECT_EQ(s.inner.a, 2);
  EXPECT_EQ(s.inner.b, "keep");
  EXPECT_FLOAT_EQ(s.ratio, 1.0f);
  nlohmann::json out;
  Zr::Json::Write(Zr::TypeOf<Square>(), &s, out);
  EXPECT_EQ(out["mode"], "Running");
  EXPECT_EQ(out["inner"]["b"], "keep");

  // A wrong value type, an unknown enumerator name and malformed text all surface as the same
  // exception type.
  EXPECT_THROW(Zr::Json::OverwriteFromText(Zr::TypeOf<Square>(), &s, R"({"size": "x"})"),
               Zr::FormatException);
  EXPECT_THROW(Zr::Json::OverwriteFromText(Zr::TypeOf<Square>(), &s, R"({"mode": "Flying"})"),
               Zr::FormatException);
  EXPECT_THROW(Zr::Json::OverwriteFromText(Zr::TypeOf<Square>(), &s, "{not json"), Zr::FormatException);
}

// Enumerations take numbers only within their underlying type, as integer fields do.
TEST_F(ReflectionTest, EnumNumbersMustFitTheUnderlyingType) {
  struct Case {
    Zr::TypeId type;
    const char* json;
    // The marker works because no accepted case in the table expects -1000; it is outside the
    // range of both 8-bit enums, though Mode could hold it.
    std::int64_t expected;  // -1000: refused
  };
  // Refused numbers would otherwise wrap to plausible values: 300 to 44 (FortyFour), -129 to 127,
  // 4294967296 to 0 (Idle). 255 is accepted for Small although no enumerator has it, since the
  // range is checked and not the names.
  const Case cases[] = {
      {Zr::TypeOf<Small>(), "300", -1000},   {Zr::TypeOf<Small>(), "-1", -1000},
      {Zr::TypeOf<Small>(), "255", 255},     {Zr::TypeOf<Small>(), "44", 44},
      {Zr::TypeOf<Signed>(), "-129", -1000}, {Zr::TypeOf<Signed>(), "200", -1000},
      {Zr::TypeOf<Signed>(), "-100", -100},  {Zr::TypeOf<Mode>(), "4294967296", -1000},
      {Zr::TypeOf<Mode>(), "3", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type.FullName()) + " <- " + c.json);
    // Eight aligned bytes hold any type in the table. The fill pattern reveals a write by a
    // refused read: a wrapped 300 would leave 0x2C in the first byte on a little-endian machine.
    alignas(8) unsigned char cell[8] = {0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A};
    if (c.expected == -1000) {
      EXPECT_THROW(Zr::Json::Read(c.type, cell, nlohmann::json::parse(c.json)), Zr::FormatException);
      EXPECT_EQ(cell[0], 0x5A) << "the field was changed";
    } else {
      Zr::Json::Read(c.type, cell, nlohmann::json::parse(c.json));
      // ReadEnum must keep the sign: the byte stored for -100 would read as 156 if taken as
      // unsigned.
      EXPECT_EQ(c.type->ReadEnum(cell), c.expected);
    }
  }
}

// A number that does not fit its field is refused, never wrapped or truncated into it.
TEST(ReflectionJson, NumbersMustFitTheirType) {
  struct Case {
    Zr::TypeId type;
    const char* json;
    bool fits;
  };
  // Cases sit at the edges of each range: 2147483648 is one more than int32 can hold, and
  // 9223372036854775808 one more than int64 can. 1e39 exceeds the largest float, about 3.4e38,
  // while 1e38 still fits.
  const std::vector<Case> cases = {
      {Zr::TypeOf<std::uint8_t>(), "255", true},
      {Zr::TypeOf<std::uint8_t>(), "256", false},
      {Zr::TypeOf<std::uint8_t>(), "-1", false},
      {Zr::TypeOf<std::int8_t>(), "-128", true},
      {Zr::TypeOf<std::int8_t>(), "128", false},
      {Zr::TypeOf<std::int32_t>(), "2147483648", false},
      {Zr::TypeOf<std::uint32_t>(), "-1", false},
      {Zr::TypeOf<std::int64_t>(), "9223372036854775807", true},
      {Zr::TypeOf<std::int64_t>(), "9223372036854775808", false},
      {Zr::TypeOf<std::uint64_t>(), "18446744073709551615", true},
      {Zr::TypeOf<std::uint64_t>(), "-1", false},
      {Zr::TypeOf<float>(), "1e38", true},
      {Zr::TypeOf<float>(), "1e39", false},
      {Zr::TypeOf<double>(), "1e300", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type.FullName()) + " <- " + c.json);
    alignas(8) unsigned char cell[8] = {0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A};
    const nlohmann::json value = nlohmann::json::parse(c.json);
    if (c.fits) {
      EXPECT_NO_THROW(Zr::Json::Read(c.type, cell, value));
      nlohmann::json back;
      Zr::Json::Write(c.type, cell, back);
      EXPECT_EQ(back.get<float>(), value.get<float>());
    } else {
      // Refusal has to come before any store, so the first byte must still hold the fill value
      // afterwards.
      EXPECT_THROW(Zr::Json::Read(c.type, cell, value), Zr::FormatException);
      EXPECT_EQ(cell[0], 0x5A) << "the field was changed";
    }
  }
}
