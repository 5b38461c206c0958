#include "crosspromo/MarloUtils.h"

#include "platform/engine/core/Random.h"

namespace Marlowood::MarloAds {

float MarloUtils::GetAppRatingFill() { return engine::Random::Range(0.85f, 0.95f); }

std::string MarloUtils::GetAppRatingValue() { return FormatRatingValue(engine::Random::Range(1000, 100000)); }

std::string MarloUtils::FormatRatingValue(int reviews) {
    // Whole tenths of a thousand, so 12399 reads (12.3K), never (12.4K).
    const int tenths = reviews / 100;
    std::string text = "(";  // appended, not prepended: g++ 12 misreads a prepend as an overflow
    return text.append(std::to_string(tenths / 10)).append(".").append(std::to_string(tenths % 10)).append("K)");
}

std::vector<std::string_view> SplitAt(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    while (true) {
        size_t end = text.find(separator, start);
        pieces.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return pieces;
        start = end + 1;
    }
}

}  // namespace Marlowood::MarloAds
