#pragma once
// Enumerations that travel as text by their exact names. An enum opts in with
//   template <> struct engine::EnumNames<Platforms> {
//       static constexpr std::pair<Platforms, const char*> entries[] = {{Platforms::Android, "Android"}, ...};
//   };
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace engine {

template <class E> struct EnumNames;

template <class E, class = void> struct HasEnumNames : std::false_type {};
template <class E> struct HasEnumNames<E, std::void_t<decltype(EnumNames<E>::entries)>> : std::true_type {};

template <class E> std::string EnumToString(E value) {
    for (const auto& [v, n] : EnumNames<E>::entries)
        if (v == value) return n;
    return std::to_string(static_cast<long long>(value));
}

template <class E> std::optional<E> EnumFromString(std::string_view text) {
    for (const auto& [v, n] : EnumNames<E>::entries)
        if (text == n) return v;
    return std::nullopt;
}

}  // namespace engine
