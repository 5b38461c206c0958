#pragma once
// The kit's requests are URL-encoded forms; these read them the same way in every server.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace backend {

using FormFields = std::vector<std::pair<std::string, std::string>>;

// Decodes "a=1&b=x+y%21" keeping the field order.
FormFields ParseForm(std::string_view body);
// The value of one hexadecimal digit, or -1.
int HexValue(char c);
// A decimal int32 of at most ten characters, an optional '-' first; nothing else.
std::optional<int> ParseInt(std::string_view text);

// The first value of each field name, indexed once (a request may carry many thousands).
class FieldSet {
public:
    explicit FieldSet(const FormFields& fields) {
        index_.reserve(fields.size());
        for (const auto& [n, v] : fields) index_.emplace(n, &v);
    }
    const std::string* Find(const std::string& name) const {
        auto it = index_.find(name);
        return it == index_.end() ? nullptr : it->second;
    }

private:
    std::unordered_map<std::string, const std::string*> index_;
};

// The signature as a log shows it: "***" as the kit masks it, "-" when none was sent.
std::string MaskSignature(std::string_view signature);

}  // namespace backend
