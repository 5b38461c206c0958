#pragma once
// Plain records to and from JSON text through their registered fields: members come out
// in declared order; reading overlays (present members replace, missing ones keep the
// field, unknown ones are ignored); enums travel by their exact names.
#include <string>
#include <string_view>

#include "platform/engine/core/Reflection.h"

namespace engine {

template <class T> Json ToJson(const T& record) {
    WriteContext ctx;
    return WriteRecord(record, ctx);
}

template <class T> std::string ToJsonText(const T& record, bool indented = false) {
    return ToJson(record).dump(indented ? 4 : -1);
}

// False, with a reason in `error`, when `value` is not an object or a member has the wrong
// kind; the members that could be read are applied either way.
template <class T> bool FromJson(const Json& value, T& record, std::string* error = nullptr, std::string_view what = "record") {
    ReadContext ctx{std::string(what), ""};
    bool shaped = ReadRecord(value, record, ctx);
    if (error) *error = !shaped ? "not a JSON object" : (ctx.errors ? "some members have the wrong kind" : "");
    return shaped && ctx.errors == 0;
}

template <class T>
bool FromJsonText(std::string_view text, T& record, std::string* error = nullptr, std::string_view what = "record") {
    if (JsonNesting(text) > kMaxJsonNesting) {
        if (error) *error = "nested too deeply";
        return false;
    }
    Json value = ParseJson(text);
    if (value.is_discarded()) {
        if (error) *error = "not valid JSON";
        return false;
    }
    return FromJson(value, record, error, what);
}

}  // namespace engine
