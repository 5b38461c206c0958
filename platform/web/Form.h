#pragma once
// A URL-encoded form: fields go on the wire in the order they were added.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace web {

class Form {
public:
    void AddField(std::string name, std::string value);
    void AddField(std::string name, int value) { AddField(std::move(name), std::to_string(value)); }
    void AddField(std::string name, const char* value) { AddField(std::move(name), std::string(value)); }

    const std::vector<std::pair<std::string, std::string>>& fields() const { return fields_; }
    // application/x-www-form-urlencoded: "name=value&...", space as '+', other bytes
    // outside [A-Za-z0-9*-._] as %XX.
    std::string Encode() const;

private:
    std::vector<std::pair<std::string, std::string>> fields_;
};

std::string FormEncodeComponent(std::string_view text);

}  // namespace web
