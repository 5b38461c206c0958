/*
 * Defines the kit's shared enums first and then, for each one, a table pairing its values with
 * their text, which the engine's enum helpers find through the enum's type. The two halves are
 * maintained by hand: an enumerator added above also needs a pair in its table below, and the
 * compiler does not report one that is left out. Renaming an entry's text changes what is sent and
 * what is recognised on arrival.
 */
#pragma once
// Vocabularies shared by the game kit, the monetisation kit and cross-promotion. They travel
// as text by their exact names.
#include <cstdint>
#include <utility>

#include "platform/engine/core/Enum.h"

namespace Marlowood::Shared {

// SharedUtils::OpenAppURL picks the store page by this value; UDP has none there and opens
// nothing. Google is the value after a reset.
enum class Platforms : int32_t { Google = 0, Apple = 1, Amazon = 2, UDP = 3 };

// A reset selects Ferngate, which is 3, so a zero-initialised Brands (Oakhollow) is not the same
// as the default.
enum class Brands : int32_t { Oakhollow = 0, Pebblecrest = 1, Mistvale = 2, Ferngate = 3 };

// A reset selects Arcade, which is 2; zero means Action, not "unset".
enum class ProjectCategory : int32_t {
    Action = 0,
    Adventure = 1,
    Arcade = 2,
    Board = 3,
    Card = 4,
    Casino = 5,
    Casual = 6,
    Education = 7,
    Music = 8,
    Puzzle = 9,
    Racing = 10,
    RolePlaying = 11,
    Simulation = 12,
    Sports = 13,
    Strategy = 14,
    Trivia = 15,
    Word = 16,
};

// Network: a mediation interstitial; CrossPromo: a cross-promotion one (falling back to the
// network); Both: alternating.
enum class PlacementTypes : int32_t { Network = 0, CrossPromo = 1, Both = 2 };

// Zero is a real screen, so a placement record left at its defaults refers to MainMenu; whether an
// ad is shown there is decided by its separate Use flag.
enum class PlacementNames : int32_t {
    MainMenu = 0,
    LevelSelection = 1,
    PlayerSelection = 2,
    LoadingScreen = 3,
    PauseScreen = 4,
    LevelComplete = 5,
    LevelFailed = 6,
};

// No value 0.
enum class AdTypes : int32_t {
    // Starting at 1 means a zero-initialised AdTypes equals none of these values and has no entry
    // in the name table.
    ICON = 1,
    INTERSTITIAL = 2,
    NATIVE = 3,
    VIDEO = 4,
    BANNER = 5,
    REWARDED = 6,
    INTERSTITIALVIDEO = 7,
    NATIVEVIDEO = 8,
};

// The kit's own type, separate from engine::ScreenOrientation; SharedUtils::GameOrientation
// converts, turning everything but Portrait into Landscape.
enum class Orientation : int32_t { Landscape = 0, Portrait = 1 };

}  // namespace Marlowood::Shared

namespace engine {

// A specialisation has to be declared in the namespace of its primary template or in one enclosing
// it, which is why the tables stand in engine rather than beside the enums.
template <> struct EnumNames<Marlowood::Shared::Platforms> {
    using E = Marlowood::Shared::Platforms;
    static constexpr std::pair<E, const char*> entries[] = {
        {E::Google, "Google"}, {E::Apple, "Apple"}, {E::Amazon, "Amazon"}, {E::UDP, "UDP"}};
};

template <> struct EnumNames<Marlowood::Shared::Brands> {
    using E = Marlowood::Shared::Brands;
    static constexpr std::pair<E, const char*> entries[] = {
        {E::Oakhollow, "Oakhollow"}, {E::Pebblecrest, "Pebblecrest"}, {E::Mistvale, "Mistvale"}, {E::Ferngate, "Ferngate"}};
};

// RolePlaying is written as one word; text with a space or hyphen in it is a different name.
template <> struct EnumNames<Marlowood::Shared::ProjectCategory> {
    using E = Marlowood::Shared::ProjectCategory;
    static constexpr std::pair<E, const char*> entries[] = {{E::Action, "Action"},
                                                            {E::Adventure, "Adventure"},
                                                            {E::Arcade, "Arcade"},
                                                            {E::Board, "Board"},
                                                            {E::Card, "Card"},
                                                            {E::Casino, "Casino"},
                                                            {E::Casual, "Casual"},
                                                            {E::Education, "Education"},
                                                            {E::Music, "Music"},
                                                            {E::Puzzle, "Puzzle"},
                                                            {E::Racing, "Racing"},
                                                            {E::RolePlaying, "RolePlaying"},
                                                            {E::Simulation, "Simulation"},
                                                            {E::Sports, "Sports"},
                                                            {E::Strategy, "Strategy"},
                                                            {E::Trivia, "Trivia"},
                                                            {E::Word, "Word"}};
};

template <> struct EnumNames<Marlowood::Shared::PlacementTypes> {
    using E = Marlowood::Shared::PlacementTypes;
    static constexpr std::pair<E, const char*> entries[] = {
        {E::Network, "Network"}, {E::CrossPromo, "CrossPromo"}, {E::Both, "Both"}};
};

template <> struct EnumNames<Marlowood::Shared::PlacementNames> {
    using E = Marlowood::Shared::PlacementNames;
    static constexpr std::pair<E, const char*> entries[] = {
        {E::MainMenu, "MainMenu"},           {E::LevelSelection, "LevelSelection"}, {E::PlayerSelection, "PlayerSelection"},
        {E::LoadingScreen, "LoadingScreen"}, {E::PauseScreen, "PauseScreen"},       {E::LevelComplete, "LevelComplete"},
        {E::LevelFailed, "LevelFailed"}};
};

// These names are all capitals, unlike those of the other enums apart from UDP. INTERSTITIAL is
// also the beginning of INTERSTITIALVIDEO, and NATIVE of NATIVEVIDEO, so text has to be compared
// whole, never by prefix.
template <> struct EnumNames<Marlowood::Shared::AdTypes> {
    using E = Marlowood::Shared::AdTypes;
    static constexpr std::pair<E, const char*> entries[] = {{E::ICON, "ICON"},
                                                            {E::INTERSTITIAL, "INTERSTITIAL"},
                                                            {E::NATIVE, "NATIVE"},
                                                            {E::VIDEO, "VIDEO"},
                                                            {E::BANNER, "BANNER"},
                                                            {E::REWARDED, "REWARDED"},
                                                            {E::INTERSTITIALVIDEO, "INTERSTITIALVIDEO"},
                                                            {E::NATIVEVIDEO, "NATIVEVIDEO"}};
};

template <> struct EnumNames<Marlowood::Shared::Orientation> {
    using E = Marlowood::Shared::Orientation;
    static constexpr std::pair<E, const char*> entries[] = {{E::Landscape, "Landscape"}, {E::Portrait, "Portrait"}};
};

}  // namespace engine
