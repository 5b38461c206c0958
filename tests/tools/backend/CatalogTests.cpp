#include "server/replies/Catalog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

class CatalogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's folder.
        folder = std::filesystem::temp_directory_path() / ("zelk-catalog-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    void Write(const std::string& name, const std::string& text) { std::ofstream(folder / name) << text; }
    std::filesystem::path folder;
};

TEST_F(CatalogTest, ShippedCatalogueLoads) {
    std::string error;
    auto catalog = backend::Catalog::Load(ZELK_BACKEND_CATALOG, &error);
    // ASSERT rather than EXPECT, because the lines below dereference the result.
    ASSERT_TRUE(catalog) << error;
    ASSERT_TRUE(catalog->FindProject(1001));
    for (const auto& creative : catalog->creatives)
        EXPECT_TRUE(std::filesystem::is_regular_file(catalog->adsFolder + "/" + creative.fileLink)) << creative.fileLink;
    for (const auto& [project, promoted] : catalog->promotions)
        for (int id : promoted) EXPECT_TRUE(catalog->FindProject(id)) << id;
}

TEST_F(CatalogTest, EmptyFolderIsAnEmptyCatalogue) {
    std::string error;
    auto catalog = backend::Catalog::Load(folder.string(), &error);
    ASSERT_TRUE(catalog) << error;
    EXPECT_TRUE(catalog->projects.empty());
    EXPECT_FALSE(catalog->inEEA);
}

TEST_F(CatalogTest, BrokenFilesFailNamingTheFile) {
    // The first and last texts are not valid JSON; the four between parse, but have the wrong
    // shape or types.
    struct Case {
        const char* file;
        const char* text;
    } cases[] = {
        {"projects.json", "{\"Projects\": [ {\"ProjectId\": 1"},
        {"projects.json", "{\"Projects\": [ {\"Name\": \"no id\"} ]}"},
        {"placements.json", "{\"1001\": {\"Placement\": \"MainMenu\"}}"},
        {"promotions.json", "{\"not-a-number\": [1]}"},
        {"creatives.json", "[{\"Project\": \"1002\", \"AdType\": 1, \"FileLink\": \"x\"}]"},
        {"settings.json", "nonsense"},
    };
    for (const auto& c : cases) {
        // Start empty each time, or the broken file of the previous case would make Load fail and
        // name the wrong file.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        Write(c.file, c.text);
        std::string error;
        EXPECT_FALSE(backend::Catalog::Load(folder.string(), &error)) << c.file << ": " << c.text;
        EXPECT_NE(error.find(c.file), std::string::npos) << error;
    }
    std::string error;
    EXPECT_FALSE(backend::Catalog::Load((folder / "missing").string(), &error));
    EXPECT_NE(error.find("not a folder"), std::string::npos) << error;
}

}  // namespace
