// Plain records from JSON text: every field kind, overlays and bad shapes.
#include <array>
#include <string>
#include <vector>

#include "platform/engine/core/JsonRecord.h"
#include "tests/fuzz/FuzzEngine.h"

namespace {
enum class Kind { A, B };
}
// The unnamed namespace is closed around this because a specialisation must be declared in a
// namespace that encloses the template's own. It has to come before the field lists that use Kind.
template <> struct engine::EnumNames<Kind> {
    static constexpr std::pair<Kind, const char*> entries[] = {{Kind::A, "A"}, {Kind::B, "B"}};
};

namespace {
struct Inner {
    int Coins = 0;
    Kind K = Kind::A;
    static void Fields(engine::FieldList<Inner>& f) { f.Add("Coins", &Inner::Coins).Add("K", &Inner::K); }
};
// Inner appears here both on its own and as a vector element, so its field list is reached by two
// routes. Fixed has room for four numbers, whatever length of array the text holds.
struct Record {
    bool B = false;
    int I = 0;
    long long L = 0;
    float F = 0;
    double D = 0;
    std::string S;
    Kind K = Kind::A;
    engine::Vector2 V2;
    engine::Vector3 V3;
    engine::Quaternion Q;
    engine::Color C;
    std::vector<Inner> List;
    std::array<int, 4> Fixed{};
    Inner Nested;
    std::vector<std::vector<std::string>> Grid;
    static void Fields(engine::FieldList<Record>& f) {
        f.Add("B", &Record::B)
            .Add("I", &Record::I)
            .Add("L", &Record::L)
            .Add("F", &Record::F)
            .Add("D", &Record::D)
            .Add("S", &Record::S)
            .Add("K", &Record::K)
            .Add("V2", &Record::V2)
            .Add("V3", &Record::V3)
            .Add("Q", &Record::Q)
            .Add("C", &Record::C)
            .Add("List", &Record::List)
            .Add("Fixed", &Record::Fixed)
            .Add("Nested", &Record::Nested)
            .Add("Grid", &Record::Grid);
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::QuietEngine();
    Record r;
    std::string error;
    // The view carries its length, so the bytes need no closing zero. Only accepted text is
    // written out and read again, and that goes into a fresh record so that no value from the
    // first read carries over.
    if (engine::FromJsonText(std::string_view(reinterpret_cast<const char*>(data), size), r, &error)) {
        Record back;
        engine::FromJsonText(engine::ToJsonText(r), back);
    }
    return 0;
}
