#pragma once
// Lists of records as JSON: an object whose single member "Data" holds the array, the form
// every back-end reply with a list takes: {"Data":[{...},{...}]}.
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/core/JsonRecord.h"

namespace Marlowood::Shared::JsonHelper {

// Reads the wrapper into `out` (each record starts from its defaults, members are matched by
// name). False, with a reason in `error`, when the text is not JSON, has no "Data" array or
// an item is not a record of T; `out` is then left empty.
template <class T> bool TryFromJson(std::string_view json, std::vector<T>& out, std::string* error = nullptr) {
    out.clear();
    auto fail = [&](const char* why) {
        if (error) *error = why;
        out.clear();
        return false;
    };
    if (engine::JsonNesting(json) > engine::kMaxJsonNesting) return fail("nested too deeply");
    engine::Json doc = engine::ParseJson(json);
    if (doc.is_discarded()) return fail("not valid JSON");
    if (!doc.is_object()) return fail("not a JSON object");
    auto data = doc.find("Data");
    if (data == doc.end() || !data->is_array()) return fail("no \"Data\" array");
    out.reserve(data->size());
    for (const auto& item : *data) {
        T record{};
        if (!engine::FromJson(item, record)) return fail("an item of \"Data\" is not a valid record");
        out.push_back(std::move(record));
    }
    if (error) error->clear();
    return true;
}

// The records of the wrapper's "Data" member; empty when it cannot be read.
template <class T> std::vector<T> FromJson(std::string_view json) {
    std::vector<T> out;
    TryFromJson(json, out);
    return out;
}

// The wrapper around `array`: compact, or indented when `prettyPrint`.
template <class T> std::string ToJson(const std::vector<T>& array, bool prettyPrint = false) {
    engine::Json doc = engine::Json::object();
    engine::Json& data = doc["Data"] = engine::Json::array();
    for (const auto& record : array) data.push_back(engine::ToJson(record));
    return doc.dump(prettyPrint ? 4 : -1);
}

}  // namespace Marlowood::Shared::JsonHelper
