// The board over HTTP: its routes, JSON errors, limits and the site's files.
#include "board/http.h"
#include "board_fixture.h"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <thread>

namespace dw::board::test {
namespace {

class HttpTest : public BoardFixture {
protected:
    void start(Settings s = {}) {
        std::filesystem::create_directories(dir_ / "site" / "sub");
        std::ofstream(dir_ / "site" / "index.html") << "<p>the page</p>";
        std::ofstream(dir_ / "outside.txt") << "not served";
        make(s);
        HttpSettings http;
        http.site = (dir_ / "site").string();
        http.threads = 4;
        server_ = makeServer(*board_, http);
        port_ = server_->bind_to_any_port("127.0.0.1");
        ASSERT_GT(port_, 0);
        thread_ = std::thread([this] { server_->listen_after_bind(); });
    }
    void TearDown() override {
        if (server_) {
            server_->stop();
            thread_.join();
        }
        BoardFixture::TearDown();
    }
    httplib::Client client() const { return httplib::Client("127.0.0.1", port_); }
    httplib::Result post(const std::string& query, const std::vector<std::uint8_t>& body,
                         const httplib::Headers& headers = {}) {
        return client().Post("/api/runs?" + query, headers, std::string(body.begin(), body.end()),
                             "application/octet-stream");
    }

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
};

TEST_F(HttpTest, ARunGoesFromSubmissionToTheBoardAndItsRecordingIsServed) {
    start();
    const auto bytes = fakeRun(kToday, board_->keyOf(kToday), 12, 40, "inputs");
    auto r = post("name=Rain%20Cloud&player=player-one&submission=submission-1&points=12", bytes);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 202);
    EXPECT_EQ(r->body, R"({"id":1})");
    EXPECT_NE(client().Get("/api/runs/1")->body.find(R"("status":"pending")"), std::string::npos);
    board_->workOnce();
    r = client().Get("/api/runs/1");
    EXPECT_EQ(r->body, R"({"id":1,"status":"verified","name":"Rain Cloud","claimed":12,"points":12,)"
                       R"("seconds":40,"date":"2026-05-17","reason":null})");
    EXPECT_EQ(client().Get("/api/runs/1/recording")->body, std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(client().Get("/api/boards/2026-05-17?around=1")->body,
              R"({"date":"2026-05-17","entries":[{"place":1,"name":"Rain Cloud","points":12,"seconds":40,)"
              R"("run":1,"date":"2026-05-17"}]})");
    EXPECT_NE(client().Get("/api/boards/best")->body.find(R"("run":1,"date":"2026-05-17")"),
              std::string::npos);
    EXPECT_EQ(client().Get("/healthz")->status, 200);
    EXPECT_EQ(client().Get("/api/daily")->body, R"({"date":"2026-05-17","key":"c4647d984f1138a9"})");
}

TEST_F(HttpTest, EveryRefusalIsJsonWithItsStatus) {
    Settings s;
    s.maxBody = 1000;
    start(s);
    struct Case {
        std::string method, path;
        int status;
        std::string error;
    };
    const Case cases[] = {
        {"GET", "/api/runs/77", 404, "no such run"},
        {"GET", "/api/runs/77/recording", 404, "no verified run"},
        {"GET", "/api/runs/99999999999999999999999", 404, "no such run"},
        {"GET", "/api/boards/2026-13-01", 404, "YYYY-MM-DD"},
        {"GET", "/api/boards/2026-05-17?around=x", 400, "around must be"},
        {"GET", "/api/nothing", 404, "nothing here"},
        {"POST", "/api/runs?name=R&player=player-one&submission=submission-1&points=1", 413, "size limit"},
    };
    for (const auto& c : cases) {
        auto r =
            c.method == "GET" ? client().Get(c.path) : client().Post(c.path, std::string(1001, 'x'), "x/y");
        ASSERT_TRUE(r) << c.path;
        EXPECT_EQ(r->status, c.status) << c.path;
        EXPECT_EQ(r->get_header_value("Content-Type"), "application/json") << c.path;
        EXPECT_NE(r->body.find(c.error), std::string::npos) << c.path << ": " << r->body;
    }
    EXPECT_EQ(store_->pending(), 0u);
}

TEST_F(HttpTest, TheSiteIsServedAndNothingOutsideIt) {
    start();
    auto r = client().Get("/");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, "<p>the page</p>");
    for (const char* path :
         {"/../outside.txt", "/%2e%2e/outside.txt", "/sub/../../outside.txt", "/..%2foutside.txt"}) {
        auto escape = client().Get(path);
        ASSERT_TRUE(escape) << path;
        EXPECT_NE(escape->status, 200) << path;
        EXPECT_EQ(escape->body.find("not served"), std::string::npos) << path;
    }
}

// Sends `head` then a blank line on one connection, as far as the board
// reads it; what came back.
std::string rawRequest(int port, const std::string& head) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(s);
        return "no connection";
    }
    const std::string all = head + "\r\n";
    for (std::size_t at = 0; at < all.size();) {
        const ssize_t n =
            ::send(s, all.data() + at, std::min<std::size_t>(all.size() - at, 65536), MSG_NOSIGNAL);
        if (n <= 0) {
            break;  // the board stopped reading
        }
        at += static_cast<std::size_t>(n);
    }
    std::string reply;
    char buf[4096];
    for (ssize_t n; (n = ::recv(s, buf, sizeof buf, 0)) > 0;) {
        reply.append(buf, static_cast<std::size_t>(n));
        if (reply.find("\r\n\r\n") != std::string::npos) {
            break;
        }
    }
    ::close(s);
    return reply;
}

TEST_F(HttpTest, ARequestsHeadIsReadOnlyUpToItsLimit) {
    start();
    std::string head = "GET /healthz HTTP/1.1\r\nHost: x\r\n";
    EXPECT_EQ(rawRequest(port_, head + "Connection: close\r\n").rfind("HTTP/1.1 200", 0), 0u);
    // Many headers each within httplib's line limit: 64 MB of them in all.
    const std::string line = "X-Filler: " + std::string(1000, 'a') + "\r\n";
    for (int i = 0; i < 64 * 1024; ++i) {
        head += line;
    }
    const std::string reply = rawRequest(port_, head);
    EXPECT_EQ(reply.find("HTTP/1.1 200"), std::string::npos) << reply.substr(0, 200);
    EXPECT_EQ(client().Get("/healthz")->status, 200);
}

TEST_F(HttpTest, ForwardedForIsBelievedOnlyFromTheTrustedProxy) {
    struct Case {
        std::string proxy;
        bool separate;  // whether two forwarded addresses count apart
    };
    for (const Case& c : {Case{"127.0.0.1", true}, Case{"10.9.9.9", false}}) {
        Settings s;
        s.perAddress = 1;
        s.perPlayer = 100;
        s.trustedProxy = c.proxy;
        start(s);
        const auto bytes = fakeRun(kToday, board_->keyOf(kToday), 1, 1, "h");
        const auto a = post("name=A&player=player-one&submission=submission-a&points=1", bytes,
                            {{"X-Forwarded-For", "1.2.3.4, 10.0.0.1"}});
        const auto b = post("name=B&player=player-one&submission=submission-b&points=1", bytes,
                            {{"X-Forwarded-For", "10.0.0.2"}});
        EXPECT_EQ(a->status, 202);
        EXPECT_EQ(b->status, c.separate ? 202 : 429) << c.proxy;
        if (!c.separate) {
            EXPECT_EQ(b->get_header_value("Retry-After"), "60");
        }
        server_->stop();
        thread_.join();
        server_.reset();
    }
}

}  // namespace
}  // namespace dw::board::test
