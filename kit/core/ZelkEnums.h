/*
 * Gives seven small enumerations fixed int32_t values and, for each, a table that pairs every
 * enumerator with its text. The two halves have to be edited together: a new enumerator needs a
 * value in its enum and a row in the matching EnumNames specialisation, because neither is derived
 * from the other. The specialisations stand in namespace engine, since a template can only be
 * specialised in a namespace that encloses it.
 */
#pragma once
// The game kit's own vocabularies. They travel as text by their exact names.
#include <cstdint>
#include <utility>

#include "platform/engine/core/Enum.h"

namespace Marlowood::Zelkora {

enum class Scenes : int32_t { SplashScreen = 0, MainMenu = 1, LoadingScreen = 2, PlayerSelection = 3, GamePlay = 4 };

enum class GameMode : int32_t { LevelMode = 0, SurvivalMode = 1 };

enum class SoundType : int32_t {
    GameSplash = 0,
    MenusMusic = 1,
    GamePlayMusic = 2,
    LevelComplete = 3,
    LevelFailed = 4,
    ButtonPressed = 5,
    CountDown = 6,
    VirtualItemPurchased = 7,
};

// Zero is None here, so a value-initialised variable says "None"; in the other enumerations of
// this header zero is an ordinary member.
enum class ItemPurchaseTypes : int32_t { None = 0, LevelBased = 1, VirtualItem = 2 };

enum class CurrencyTypes : int32_t { Coins = 0, Other = 1 };

enum class RewardMultipliers : int32_t { Level = 0, Score = 1 };

// The numbers count as much as the names: Zelk_Initializer casts the integers of the project
// record straight to this type, so a 2 from the back end becomes CategoryCampaign. Renumbering
// would change the meaning of its replies.
enum class CampaignType : int32_t { LocalCampaign = 0, BrandCampaign = 1, CategoryCampaign = 2, UniversalCampaign = 3 };

}  // namespace Marlowood::Zelkora

namespace engine {

template <> struct EnumNames<Marlowood::Zelkora::Scenes> {
    using E = Marlowood::Zelkora::Scenes;
    // A static constexpr member is implicitly inline, so this header can be included in many
    // source files without a separate definition of the table.
    static constexpr std::pair<E, const char*> entries[] = {{E::SplashScreen, "SplashScreen"},
                                                            {E::MainMenu, "MainMenu"},
                                                            {E::LoadingScreen, "LoadingScreen"},
                                                            {E::PlayerSelection, "PlayerSelection"},
                                                            {E::GamePlay, "GamePlay"}};
};

template <> struct EnumNames<Marlowood::Zelkora::GameMode> {
    using E = Marlowood::Zelkora::GameMode;
    static constexpr std::pair<E, const char*> entries[] = {{E::LevelMode, "LevelMode"}, {E::SurvivalMode, "SurvivalMode"}};
};

template <> struct EnumNames<Marlowood::Zelkora::SoundType> {
    using E = Marlowood::Zelkora::SoundType;
    // Eight rows for the values 0 to 7, two to a line in value order.
    static constexpr std::pair<E, const char*> entries[] = {
        {E::GameSplash, "GameSplash"},       {E::MenusMusic, "MenusMusic"},
        {E::GamePlayMusic, "GamePlayMusic"}, {E::LevelComplete, "LevelComplete"},
        {E::LevelFailed, "LevelFailed"},     {E::ButtonPressed, "ButtonPressed"},
        {E::CountDown, "CountDown"},         {E::VirtualItemPurchased, "VirtualItemPurchased"}};
};

template <> struct EnumNames<Marlowood::Zelkora::ItemPurchaseTypes> {
    using E = Marlowood::Zelkora::ItemPurchaseTypes;
    static constexpr std::pair<E, const char*> entries[] = {
        {E::None, "None"}, {E::LevelBased, "LevelBased"}, {E::VirtualItem, "VirtualItem"}};
};

template <> struct EnumNames<Marlowood::Zelkora::CurrencyTypes> {
    using E = Marlowood::Zelkora::CurrencyTypes;
    static constexpr std::pair<E, const char*> entries[] = {{E::Coins, "Coins"}, {E::Other, "Other"}};
};

template <> struct EnumNames<Marlowood::Zelkora::RewardMultipliers> {
    using E = Marlowood::Zelkora::RewardMultipliers;
    static constexpr std::pair<E, const char*> entries[] = {{E::Level, "Level"}, {E::Score, "Score"}};
};

// The project record carries its campaign types as integers, so that path does not pass through
// these names.
template <> struct EnumNames<Marlowood::Zelkora::CampaignType> {
    using E = Marlowood::Zelkora::CampaignType;
    static constexpr std::pair<E, const char*> entries[] = {{E::LocalCampaign, "LocalCampaign"},
                                                            {E::BrandCampaign, "BrandCampaign"},
                                                            {E::CategoryCampaign, "CategoryCampaign"},
                                                            {E::UniversalCampaign, "UniversalCampaign"}};
};

}  // namespace engine
