// A timed sequence awaits a request; the engine's frame loop moves it on.
#include "platform/web/WebService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "platform/engine/core/Component.h"
#include "platform/engine/core/SceneObject.h"
#include "platform/engine/core/Time.h"
#include "tests/platform/web/WebFixture.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/PumpUntil.h"

namespace {

class Fetcher : public engine::Component {
public:
    std::string reply;
    int resumedFrame = -1;
    bool finished = false;

    // The URL is taken by value so that the suspended coroutine owns its copy. The request is a
    // local too, so it lives in the coroutine's frame and goes when that frame is destroyed.
    engine::Routine Fetch(std::string url) {
        auto request = web::Get(url);
        co_await *request;
        resumedFrame = engine::Time::frameCount();
        reply = request->text();
        finished = true;
    }
};

class WebServiceTest : public testsupport::EngineTest {
protected:
    // The assertion ends the setup when no back end came up, since the tests dereference `server`.
    void SetUp() override {
        EngineTest::SetUp();
        server = webtest::StartBackend();
        ASSERT_TRUE(server);
    }
    // Frames with a little real time between them, as a running game has.
    bool StepUntil(const std::function<bool()>& done, double maxSeconds = 5.0) {
        return testsupport::PumpUntil(
            done, [this] { Step(); }, maxSeconds, std::chrono::milliseconds(2));
    }
    web::WebClient& Client() { return E().Service<web::WebService>().client(); }
    std::unique_ptr<backend::BackendServer> server;
};

TEST_F(WebServiceTest, SequenceResumesInTheFrameTheReplyArrives) {
    auto* fetcher = engine::SceneObject::Create("fetcher")->AddComponent<Fetcher>();
    fetcher->StartRoutine(fetcher->Fetch(server->baseUrl() + "/getconfig/pubvendors"));
    int doneFrame = -1;
    ASSERT_TRUE(StepUntil([&] {
        // Keeps the first frame in which nothing is in flight; the sign check stops later frames
        // overwriting it. If the request ended in frame 7 but the sequence resumed in frame 8, the
        // comparison below would fail.
        if (doneFrame < 0 && Client().inFlight() == 0) doneFrame = engine::Time::frameCount();
        return fetcher->finished;
    }));
    EXPECT_EQ(fetcher->reply, "{\"is_request_in_eea_or_unknown\":false}");
    EXPECT_EQ(fetcher->resumedFrame, doneFrame);
}

TEST_F(WebServiceTest, DestroyingTheOwnerReleasesItsRequest) {
    // The delay outlasts the three steps of this test, so the count can drop to zero only through
    // the release, not through a reply.
    server->SetFault("/getconfig/pubvendors", backend::Fault{backend::FaultKind::Delay, 3000});
    auto* object = engine::SceneObject::Create("fetcher");
    auto* fetcher = object->AddComponent<Fetcher>();
    fetcher->StartRoutine(fetcher->Fetch(server->baseUrl() + "/getconfig/pubvendors"));
    Step();
    EXPECT_EQ(Client().inFlight(), 1u);
    engine::Destroy(object);
    Step(2);  // destroyed at the end of one frame, its sequence freed early in the next
    EXPECT_EQ(Client().inFlight(), 0u);
}

}  // namespace
