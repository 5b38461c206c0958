#include "crosspromo/MarloUtils.h"

#include "platform/engine/Random.h"

namespace Marlowood::MarloAds {

float MarloUtils::GetAppRatingFill() { return engine::Random::Range(0.85f, 0.95f); }

std::string MarloUtils::GetAppRatingValue() { return FormatRatingValue(engine::Random::Range(1000, 100000)); }

std::string MarloUtils::FormatRatingValue(int reviews) {
    // Whole tenths of a thousand, so 12399 reads (12.3K), never (12.4K).
    const int tenths = reviews / 100;
    return "(" + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "K)";
}

}  // namespace Marlowood::MarloAds
