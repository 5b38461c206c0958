// The console's storage against a real PostgreSQL: people and sessions, drafts published in
// one transaction, the history and its inverses, projects made from a settings record.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "server/catalogue/Folder.h"
#include "server/catalogue/Migrations.h"
#include "server/console/Secrets.h"
#include "server/console/Store.h"
#include "tests/server/catalogue/PostgresCluster.h"

namespace console {
namespace {

namespace fs = std::filesystem;

// Both signatures have to belong to accounts in the imported development catalogue; SetUp looks
// them up and stops the test if either is absent.
const std::string kSignature = "MWSIG-7f3a9c2e5b8d4016a2c7e9f1b3d5a8c04e61";
const std::string kOtherSignature = "MWSIG-0d9e8c7b6a5f4e3d2c1b0a9f8e7d6c5b4a39";

// Binary mode keeps image and video bytes unchanged. A file that can't be opened reads as an empty
// string, not as an error.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// For queries whose first cell is a number. A failed query marks the test as failed and returns
// -1, which no real count equals.
int Count(catalogue::Connection& db, const std::string& sql) {
    auto r = db.Run(sql);
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? r.Int(0, 0) : -1;
}

// A migrated database holding the development catalogue, a creative folder, and a store.
class ConsoleStore : public ::testing::Test {
protected:
    // The order matters: the tables must exist before the import, the import brings the accounts,
    // and people can be added only to an account that exists. Skipping or a failed ASSERT leaves
    // early, and the test body is then not run.
    void SetUp() override {
        if (!testpg::Unavailable().empty()) GTEST_SKIP() << testpg::Unavailable();
        db = testpg::FreshDatabase("console_store", &conninfo);
        ASSERT_TRUE(db);
        std::string error;
        ASSERT_TRUE(catalogue::Migrate(*db, &error)) << error;
        catalogue::ImportReport report;
        ASSERT_TRUE(catalogue::ImportFolder(*db, ZELK_CATALOG_DIR, &report, &error)) << error;
        // The random suffix gives each test a folder of its own, which starts out empty; the
        // upload test relies on that when it checks that nothing was written.
        folder = fs::temp_directory_path() / ("zelk-console-" + RandomToken(6));
        fs::create_directories(folder);
        store = std::make_unique<Store>(*db, folder.string());
        ASSERT_TRUE(store->Prepare(&error)) << error;
        // A missing account turns into 0, which the ASSERT_GT checks below catch before any person
        // is added to it.
        account = store->AccountOf(kSignature).value_or(0);
        other = store->AccountOf(kOtherSignature).value_or(0);
        ASSERT_GT(account, 0);
        ASSERT_GT(other, 0);
        editor = AddPerson(account, "eddie", Role::Editor);
        viewer = AddPerson(account, "vera", Role::Viewer);
        stranger = AddPerson(other, "olga", Role::Editor);
    }
    void TearDown() override {
        std::error_code ignored;
        // TearDown also runs after a skipped or broken SetUp, when the folder may not have been
        // named yet. The error code keeps a failed removal from throwing.
        if (!folder.empty()) fs::remove_all(folder, ignored);
    }
    // An empty string from the store means that the person was added. The Person returned is put
    // together from the arguments and the new id, so tests can act as this person without logging
    // in.
    Person AddPerson(int64_t accountId, const std::string& login, Role role) {
        int64_t id = 0;
        EXPECT_EQ(store->AddPerson(accountId, login, role, "a long enough password", &id), "");
        return Person{id, accountId, login, role};
    }
    // A draft of 1002 with one more promo line (1002 is promoted by 1001 but promotes none).
    Json EditedKart(const std::string& line) {
        // It starts from the published state, not from a waiting draft, so two calls in a row do
        // not add up unless the first was published in between.
        Json state = *store->Published(1002);
        state["PromoTexts"].push_back(line);
        return state;
    }

    std::string conninfo;
    // Declared before the store that works on it: members are destroyed in reverse order, so the
    // connection outlives the store.
    std::unique_ptr<catalogue::Connection> db;
    fs::path folder;
    std::unique_ptr<Store> store;
    int64_t account = 0, other = 0;
    Person editor, viewer, stranger;
};

TEST_F(ConsoleStore, TheFirstOwnerGetsAOneTimePasswordAndPasswordsAreStoredHashed) {
    // A new account has no people, unlike the two that SetUp fills, and that is the condition for
    // FirstOwner to hand out a password.
    int64_t fresh = store->EnsureAccount("MWSIG-aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "New studio");
    auto password = store->FirstOwner(fresh, "owner@studio");
    ASSERT_TRUE(password);
    EXPECT_FALSE(store->FirstOwner(fresh, "second@studio")) << "only an account without people gets one";
    auto owner = store->CheckPassword("owner@studio", *password);
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->role, Role::Owner);
    EXPECT_EQ(owner->accountId, fresh);
    EXPECT_FALSE(store->CheckPassword("owner@studio", *password + "x"));
    EXPECT_FALSE(store->CheckPassword("nobody", *password));
    // The pattern pins the hash algorithm and its cost settings, so changing those in the console
    // means changing them here. The four are the three people from SetUp and the new owner.
    EXPECT_EQ(Count(*db, "SELECT count(*) FROM people WHERE password_hash LIKE '$argon2id$v=19$m=19456,t=2,p=1$%'"), 4);
    EXPECT_EQ(Count(*db, "SELECT count(*) FROM people WHERE position('a long enough' in password_hash) > 0"), 0);
    // Logins of the table's form only; a taken one is said to be taken.
    EXPECT_EQ(store->AddPerson(fresh, "eddie", Role::Viewer, "a long enough password"), "the login eddie is taken");
    // This login would end the SQL string if it were pasted into a statement. The count below
    // shows that the table is still there and that none of the refused people left a row.
    EXPECT_NE(store->AddPerson(fresh, "Robert'); DROP TABLE people;--", Role::Viewer, "a long enough password"), "");
    EXPECT_NE(store->AddPerson(fresh, "short", Role::Viewer, "short"), "");
    EXPECT_EQ(Count(*db, "SELECT count(*) FROM people"), 4);
}

TEST_F(ConsoleStore, TheFirstOwnerCommandPrintsAOneTimePasswordOnce) {
    // Runs the real console program through the shell and collects what it prints to stdout; its
    // exit status is not looked at. The connection string is quoted so that the shell passes it as
    // one argument.
    auto run = [&](const std::string& args) {
        std::string out;
        FILE* pipe =
            ::popen((std::string(ZELK_CONSOLE_EXECUTABLE) + " first-owner --database '" + conninfo + "' " + args).c_str(), "r");
        char buffer[512];
        while (pipe && std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        if (pipe) ::pclose(pipe);
        return out;
    };
    // This account already has a person from SetUp, so the command must refuse and print no
    // password.
    std::string first = run("--signature " + kOtherSignature + " --login boss");
    EXPECT_EQ(first, "console: the account has its people already; an owner adds more under /console/people\n");
    int64_t fresh = store->EnsureAccount("MWSIG-bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", "Third studio");
    ASSERT_GT(fresh, 0);
    std::string made = run("--signature MWSIG-bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb --login boss");
    const std::string lead = "console: log in as boss with the one-time password ";
    ASSERT_EQ(made.rfind(lead, 0), 0u) << made;
    // The password is the 20 characters right after the lead text. Logging in with it proves that
    // what was printed is what was stored.
    std::string password = made.substr(lead.size(), 20);
    auto boss = store->CheckPassword("boss", password);
    ASSERT_TRUE(boss);
    EXPECT_EQ(boss->role, Role::Owner);
    EXPECT_EQ(boss->accountId, fresh);
    EXPECT_NE(run("--signature MWSIG-bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb --login boss").find("has its people already"),
              std::string::npos);
    // Of the three runs only one made an owner, and the two refused ones must leave no event.
    EXPECT_EQ(Count(*db, "SELECT count(*) FROM console_events WHERE action = 'first owner made'"), 1);
}

TEST_F(ConsoleStore, SessionsAreFoundByTheirCookieAndStoredByItsDigest) {
    // The time is handed in as a number of seconds, so the test can let a session grow old without
    // waiting.
    Session s = NewSession(editor.id, 1000);
    ASSERT_TRUE(store->SaveSession(s));
    auto found = store->FindSession(s.id, 1100);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->personId, editor.id);
    EXPECT_EQ(found->csrf, s.csrf);
    // The row is found by the digest of the session id and not by the id itself, so the table
    // alone does not hold a usable cookie.
    EXPECT_EQ(Count(*db, "SELECT count(*) FROM sessions WHERE key = '" + SessionKey(s.id) + "'"), 1);
    EXPECT_EQ(Count(*db, "SELECT count(*) FROM sessions WHERE key = '" + s.id + "'"), 0);
    EXPECT_FALSE(store->FindSession(s.id + "x", 1100));
    // One second more than the idle limit, counted from the successful find at 1100, so it is too
    // late even if that find renewed the session.
    EXPECT_FALSE(store->FindSession(s.id, 1100 + kSessionIdle + 1)) << "idle too long";
    // The same id and time succeeded above, so this can fail only because the late find removed
    // the session. The order of these checks is part of the test.
    EXPECT_FALSE(store->FindSession(s.id, 1100)) << "and gone once found dead";
    Session t = NewSession(editor.id, 1000);
    ASSERT_TRUE(store->SaveSession(t));
    // The session is one second old when it is looked up next, so its age can't be why it is gone.
    store->EndSession(t.id);
    EXPECT_FALSE(store->FindSession(t.id, 1001));
}

TEST_F(ConsoleStore, APublishAppliesTheDraftInOneTransactionAndNotifiesTheInstances) {
    std::string error;
    // A second connection stands in for a server instance. It has to listen before the publish,
    // because PostgreSQL does not deliver notifications sent before the LISTEN took effect.
    auto listener = catalogue::Connection::Open(conninfo, &error);
    ASSERT_TRUE(listener) << error;
    ASSERT_TRUE(listener->Run("LISTEN zelk_catalogue").ok());

    EXPECT_EQ(store->SaveDraft(editor, 1002, EditedKart("Now with hills.")), "");
    EXPECT_EQ(store->Published(1002)->at("PromoTexts").size(), 2u) << "a draft is not served";
    // Naming 1002 puts its draft into the view. The line shows up in the replies of 1001, since
    // that is the game promoting 1002.
    auto view = store->View(account, 1002);
    EXPECT_NE(BuildReplies(view, 1001, "Google").promoProjects.find("Now with hills."), std::string::npos) << "but previewed";
    std::vector<catalogue::Notification> seen;
    // Takes in and drops whatever has been sent so far, so that a notification seen later can only
    // come from the publish.
    listener->WaitNotifications(std::chrono::milliseconds(50), seen);
    seen.clear();

    int64_t change = 0;
    ASSERT_EQ(store->Publish(editor, 1002, &change), "");
    EXPECT_EQ(store->Published(1002)->at("PromoTexts").back(), "Now with hills.");
    EXPECT_FALSE(store->DraftOf(1002));
    ASSERT_TRUE(listener->WaitNotifications(std::chrono::milliseconds(2000), seen));
    EXPECT_FALSE(seen.empty()) << "the instances hear of it";

    auto history = store->History(1002);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].id, change);
    EXPECT_EQ(history[0].who, "eddie");
    // The 23 characters are 19 for date and time and 4 for " UTC".
    EXPECT_EQ(history[0].when.size(), 23u) << history[0].when;  // "2027-01-02 00:28:49 UTC"
    // Comparing with a list of exactly one entry also proves that the publish changed nothing
    // else.
    EXPECT_EQ(Difference(history[0].before, history[0].after),
              std::vector<std::string>{"Promo texts: added \"Now with hills.\""});

    // Reverted by publishing the inverse, itself a change in the history.
    int64_t undo = 0;
    // Going back from three promo texts to two adds a second change instead of erasing the first.
    // The history lists the newest first, so entry 0 is the undo and names the change it reverts.
    ASSERT_EQ(store->Revert(editor, change, &undo), "");
    EXPECT_EQ(store->Published(1002)->at("PromoTexts").size(), 2u);
    history = store->History(1002);
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].reverts, change);
    EXPECT_NE(store->Revert(editor, change).find("changed again since"), std::string::npos) << "undone already";
}

TEST_F(ConsoleStore, ARefusedPublishChangesNothingAndSaysWhy) {
    Json before = *store->Published(1002);
    struct Case {
        const char* what;
        Person by;
        Json state;
        const char* reasonHas;
    };
    const Case cases[] = {
        {"an error word the game tests for", editor, EditedKart("Sorry, we're closed"), "\"sorry\""},
        {"markup is fine but a control character is not", editor, EditedKart("<b>bold</b>\x07"), "control character"},
        {"a viewer", viewer, EditedKart("Fine line"), "you may not"},
        {"another account's editor", stranger, EditedKart("Fine line"), "you may not"},
    };
    // A bad state may be refused when the draft is saved or only when it is published, so the
    // first refusal given is the one checked. Discarding the draft keeps a saved one from leaking
    // into the next case.
    for (const auto& c : cases) {
        Refusal saved = store->SaveDraft(c.by, 1002, c.state);
        Refusal published = saved.empty() ? store->Publish(c.by, 1002) : saved;
        EXPECT_NE(published.find(c.reasonHas), std::string::npos) << c.what << ": " << published;
        EXPECT_EQ(*store->Published(1002), before) << c.what;
        store->DiscardDraft(1002);
    }
    EXPECT_TRUE(store->History(1002).empty());

    // A draft started before another publish is not published over it (a revert keeps it).
    Person owner = AddPerson(account, "otto", Role::Owner);
    int64_t first = 0;
    ASSERT_EQ(store->SaveDraft(editor, 1002, EditedKart("First")), "");
    ASSERT_EQ(store->Publish(owner, 1002, &first), "");
    // This draft is built on the state that contains "First". The revert then takes that state
    // away but leaves the draft, so publishing it would bring "First" back, and it must be
    // refused.
    ASSERT_EQ(store->SaveDraft(editor, 1002, EditedKart("Second")), "");
    ASSERT_EQ(store->Revert(owner, first), "");
    ASSERT_TRUE(store->DraftOf(1002));
    EXPECT_NE(store->Publish(editor, 1002).find("someone published this project since"), std::string::npos);
    EXPECT_EQ(store->Published(1002)->at("PromoTexts"), before["PromoTexts"]);
}

TEST_F(ConsoleStore, AProjectIsMadeFromASettingsRecordAndItsFiles) {
    // A real settings record is the base, with a free project id and the names of the two files
    // uploaded below.
    auto record = Json::parse(Read(std::string(ZELK_ASSETS_DIR) + "/Marlowood/Zelkora/ZelkSettings.json"));
    record["ProjectID"] = 1010;
    record["ProjectName"] = "Zelkora Two";
    record["Icon"] = "icon.png";
    record["VideoAds"] = {"promo.mp4"};
    const std::string icon = Read(std::string(ZELK_CATALOG_DIR) + "/ads/1002/icon.png");
    const std::string video = Read(std::string(ZELK_CATALOG_DIR) + "/ads/1002/video.mp4");
    int32_t id = 0;
    // Each upload is a file name with its bytes, and the names have to match those in the record.
    ASSERT_EQ(store->CreateProject(editor, record.dump(), {{"icon.png", icon}, {"promo.mp4", video}}, &id), "");
    EXPECT_EQ(id, 1010);
    Json made = *store->Published(1010);
    EXPECT_EQ(made["Name"], "Zelkora Two");
    EXPECT_EQ(made["PromoTexts"].size(), 3u);
    // Two uploads make three creatives, so a file may serve more than one of them. The count at
    // the end checks that each of the three rows has a digest.
    ASSERT_EQ(made["Creatives"].size(), 3u);
    std::string link = made["Creatives"][0]["FileLink"];
    // The stored link is relative to the creative folder and starts with the project id. Reading
    // it back from there shows that the bytes arrived unchanged.
    EXPECT_EQ(link.rfind("1010/", 0), 0u);
    EXPECT_EQ(Read((folder / link).string()), icon);
    // Making a project counts as a change, so its history starts with one entry.
    EXPECT_EQ(store->History(1010).size(), 1u);
    EXPECT_EQ(Count(*db, "SELECT count(*) FROM creatives WHERE project_id = 1010 AND sha256 IS NOT NULL"), 3);
}

TEST_F(ConsoleStore, HostileProjectUploadsAreRefusedAndNothingIsStored) {
    auto record = Json::parse(Read(std::string(ZELK_ASSETS_DIR) + "/Marlowood/Zelkora/ZelkSettings.json"));
    record["ProjectID"] = 1011;
    record["Icon"] = "icon.png";
    const std::string icon = Read(std::string(ZELK_CATALOG_DIR) + "/ads/1002/icon.png");
    // Returns the good record with a single value replaced, so that a refusal can be traced to
    // that value.
    auto with = [&](const char* key, Json value) {
        Json r = record;
        r[key] = value;
        return r.dump();
    };
    // Just the first 33 bytes of a PNG: the signature and the header chunk, with no pixels. Width
    // and height are each 0x2710, which is 0x27 * 256 + 0x10 = 9984 + 16 = 10000. The length is
    // given because the text contains zero bytes.
    std::string huge("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x27\x10\0\0\x27\x10\x08\x06\0\0\0\0\0\0\0", 33);
    struct Case {
        const char* what;
        std::string record;
        std::vector<std::pair<std::string, std::string>> files;
        const char* reasonHas;
    };
    // The false video opens like an MP4 and then goes on with filler, so looking at the first
    // bytes is not enough to refuse it. Its literal is split after \x18 because the f of "ftyp"
    // would otherwise be read as another hex digit.
    const Case cases[] = {
        {"a script named .png", record.dump(), {{"icon.png", "<script>alert(1)</script>"}}, "no PNG, JPEG"},
        {"a 10,000 x 10,000 image", record.dump(), {{"icon.png", huge}}, "10000x10000"},
        {"a path in the file name", with("Icon", "../../icon.png"), {{"../../icon.png", icon}}, "holds no path"},
        {"an empty file", record.dump(), {{"icon.png", ""}}, "the file is empty"},
        {"a video that is not one",
         with("VideoAds", {"v.mp4"}),
         {{"icon.png", icon},
          {"v.mp4", std::string("\0\0\0\x18"
                                "ftypmp42",
                                12) +
                        std::string(500, 'x')}},
         "not a video"},
        {"SQL in the project id", with("ProjectID", "1011; DROP TABLE projects"), {{"icon.png", icon}}, "ProjectID"},
        {"a very long name", with("ProjectName", std::string(5000, 'n')), {{"icon.png", icon}}, "5000 bytes long"},
        {"a control character in a promo text", with("PromoText_1", "ring\x07"), {{"icon.png", icon}}, "control character"},
        {"another account's record", with("UserSignature", kOtherSignature), {{"icon.png", icon}}, "not this account's"},
        {"a file the record does not name", record.dump(), {{"icon.png", icon}, {"extra.png", icon}}, "not named by the record"},
        {"a file it names missing", record.dump(), {}, "was not uploaded"},
    };
    // The import may have stored files already, so the cases compare with this number and not with
    // zero.
    int filesBefore = Count(*db, "SELECT count(*) FROM creative_files");
    for (const auto& c : cases) {
        // After each refusal the project row, the file rows and the folder on disk are checked,
        // since a refusal halfway could leave any of them behind.
        Refusal refused = store->CreateProject(editor, c.record, c.files);
        EXPECT_NE(refused.find(c.reasonHas), std::string::npos) << c.what << ": " << refused;
        EXPECT_EQ(Count(*db, "SELECT count(*) FROM projects WHERE id = 1011"), 0) << c.what;
        EXPECT_EQ(Count(*db, "SELECT count(*) FROM creative_files"), filesBefore) << c.what;
        EXPECT_TRUE(fs::is_empty(folder)) << c.what;
    }
    // Here the record and the file are good, so the viewer's role is the only reason left to
    // refuse.
    EXPECT_NE(store->CreateProject(viewer, record.dump(), {{"icon.png", icon}}).find("you may not"), std::string::npos);
    EXPECT_EQ(Count(*db, "SELECT count(*) FROM projects WHERE id = 1011"), 0);
}

}  // namespace
}  // namespace console
