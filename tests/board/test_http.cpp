// The board over HTTP: its routes, JSON errors, limits and the site's files.
#include "board/http.h"
#include "board_fixture.h"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <thread>

namespace dw::board::test {
namespace {

// Puts a real server on a loopback port and checks it from outside, through httplib clients or a
// bare socket, while the test thread works the board and store underneath directly. Each test
// calls start() first, because the port, the server and its listening thread exist only after
// that. A submission travels from post() into the store's queue and gets its verdict only when a
// test calls workOnce(), so several tests count what is still pending. Shutdown runs in a fixed
// order: stop the server, join the thread, then tear down the fixture the server was built on.
class HttpTest : public BoardFixture {
protected:
    void start(Settings s = {}, std::vector<std::string> pageOrigins = {}) {
        // The inner directory gives the path "/sub/../../outside.txt" a real place to climb out
        // of.
        std::filesystem::create_directories(dir_ / "site" / "sub");
        std::ofstream(dir_ / "site" / "index.html") << "<p>the page</p>";
        // Lies one level above the served root; its text is what the escape test searches for in
        // the replies.
        std::ofstream(dir_ / "outside.txt") << "not served";
        // The server is built on *board_, so the board with these settings has to come first.
        make(s);
        HttpSettings http;
        http.site = (dir_ / "site").string();
        http.threads = 4;
        http.pageOrigins = std::move(pageOrigins);
        server_ = makeServer(*board_, http);
        // Binding here, before the thread starts, makes the port known at once. The socket already
        // accepts connections into its backlog, so a request sent before the thread runs waits
        // instead of failing.
        port_ = server_->bind_to_any_port("127.0.0.1");
        ASSERT_GT(port_, 0);
        // listen_after_bind() blocks until stop(), hence a thread of its own.
        thread_ = std::thread([this] { server_->listen_after_bind(); });
    }
    void TearDown() override {
        // Null when a test never started a server or has already shut it down itself; joining
        // again would then throw.
        if (server_) {
            // Makes listen_after_bind() return; without it the join would wait forever.
            server_->stop();
            thread_.join();
        }
        BoardFixture::TearDown();
    }
    // Each call makes a new client and so a new connection. Tests that need several requests on
    // one connection keep the client in a variable.
    httplib::Client client() const { return httplib::Client("127.0.0.1", port_); }
    // The query goes into the URL as it is, so callers escape it themselves, as in "Rain%20Cloud".
    // The body is copied by range, which keeps zero bytes.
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
    // The 12 and 40 given here come back as "points" and "seconds" once the run is verified, while
    // "claimed" comes from the query's points=12.
    const auto bytes = fakeRun(kToday, board_->keyOf(kToday), 12, 40, "inputs");
    auto r = post("name=Rain%20Cloud&player=player-one&submission=submission-1&points=12", bytes);
    ASSERT_TRUE(r);
    // 202 and not 200: the run is only queued at this point, and its verdict comes later.
    EXPECT_EQ(r->status, 202);
    EXPECT_EQ(r->body, R"({"id":1})");
    EXPECT_NE(client().Get("/api/runs/1")->body.find(R"("status":"pending")"), std::string::npos);
    // Works the waiting job on this thread, so the next request sees the verdict without polling.
    // The check for "pending" has to stand before it.
    board_->workOnce();
    r = client().Get("/api/runs/1");
    EXPECT_EQ(r->body, R"({"id":1,"status":"verified","name":"Rain Cloud","claimed":12,"points":12,)"
                       R"("seconds":40,"date":"2026-05-17","reason":null})");
    // Compares every byte, zeros included, since the expected string is built from the range and
    // not from a C string.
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
    // Small enough that the POST case goes over it by a single byte: 1001 against 1000.
    s.maxBody = 1000;
    start(s);
    struct Case {
        std::string method, path;
        int status;
        std::string error;
    };
    // The long run id is far beyond the largest signed 64-bit number, 9223372036854775807, and
    // must answer like any unknown run. An impossible date in the path is a 404, whereas a bad
    // query value on a good path is a 400.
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
    // The oversized POST must leave no run behind in the queue.
    EXPECT_EQ(store_->pending(), 0u);
}

TEST_F(HttpTest, TheSiteIsServedAndNothingOutsideIt) {
    start();
    auto r = client().Get("/");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, "<p>the page</p>");
    // The same climb in four spellings: plain, with the dots escaped, through a real subdirectory,
    // and with only the slash escaped.
    for (const char* path :
         {"/../outside.txt", "/%2e%2e/outside.txt", "/sub/../../outside.txt", "/..%2foutside.txt"}) {
        auto escape = client().Get(path);
        ASSERT_TRUE(escape) << path;
        // Which refusal comes back is left open; what counts is that it isn't a 200 and that the
        // file's text isn't in the body.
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
    // A failed socket() ends here too, because connect() rejects the descriptor -1.
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(s);
        return "no connection";
    }
    // `head` already ends its last header with a line break, so one more makes the blank line that
    // closes the head.
    const std::string all = head + "\r\n";
    // send() may take fewer bytes than offered, so the loop goes on from where the last call
    // stopped. MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
    // SIGPIPE would end the whole test program.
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
    // Runs even after sending broke off, since the board may have answered before it stopped
    // reading. A closed or reset connection ends the loop, possibly with an empty reply.
    for (ssize_t n; (n = ::recv(s, buf, sizeof buf, 0)) > 0;) {
        reply.append(buf, static_cast<std::size_t>(n));
        // Stops at the end of the reply's head, because on a kept-alive connection another recv()
        // would block until the server gives up. Searching the whole reply finds the blank line
        // even when two reads split it.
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
    // First shows that a small request through the same helper succeeds, so a missing 200 below is
    // due to the size. rfind() with position 0 matches only at the start.
    EXPECT_EQ(rawRequest(port_, head + "Connection: close\r\n").rfind("HTTP/1.1 200", 0), 0u);
    // Many headers each within httplib's line limit: 64 MB of them in all.
    const std::string line = "X-Filler: " + std::string(1000, 'a') + "\r\n";
    // Each line is 10 + 1000 + 2 = 1012 bytes, and 65536 of them make 66,322,432 bytes.
    for (int i = 0; i < 64 * 1024; ++i) {
        head += line;
    }
    const std::string reply = rawRequest(port_, head);
    // An error status and an empty reply both pass, since the board may simply drop the
    // connection.
    EXPECT_EQ(reply.find("HTTP/1.1 200"), std::string::npos) << reply.substr(0, 200);
    // The board must still answer others afterwards.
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
        // Both runs name the same player, so this limit is set high enough that only the address
        // limit can refuse.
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
        // The next round assigns a new thread to thread_, and assigning over one that is still
        // joinable terminates the program. Resetting server_ keeps TearDown() from joining a
        // second time after the last round.
        server_->stop();
        thread_.join();
        server_.reset();
    }
}

const std::string kPage = "https://games.example.org";
const std::string kLocalPage = "http://localhost:8000";

using Cors = std::map<std::string, std::string>;

// Every Access-Control-* header of an answer.
Cors corsOf(const httplib::Response& r) {
    Cors all;
    for (const auto& [name, value] : r.headers) {
        if (name.rfind("Access-Control-", 0) == 0) {
            all[name] += value;  // twice would show as both values run together
        }
    }
    return all;
}

TEST_F(HttpTest, OnlyListedPagesFromOtherHostsMayReadTheApi) {
    start({}, {kPage, kLocalPage});
    const auto bytes = fakeRun(kToday, board_->keyOf(kToday), 1, 1, "h");
    // Ends in "submission=", so each case appends its own id and no POST counts as a retry of
    // another.
    const std::string run = "/api/runs?name=R&player=player-one&points=1&submission=";
    // Builds the complete set of headers a listed page should get. Ordinary answers carry two of
    // them, and a preflight carries three more.
    const auto allow = [](const std::string& origin, bool preflight = false) {
        Cors cors{{"Access-Control-Allow-Origin", origin}, {"Access-Control-Expose-Headers", "Retry-After"}};
        if (preflight) {
            cors.insert({{"Access-Control-Allow-Methods", "GET, POST"},
                         {"Access-Control-Allow-Headers", "Content-Type"},
                         {"Access-Control-Max-Age", "600"}});
        }
        return cors;
    };
    struct Case {
        std::string method, path, origin;
        int status;
        Cors cors;
    };
    // The near misses each differ from a listed origin in one thing: a longer host, an added port,
    // or http for https. An unlisted page's POST is still taken with 202; only the headers that
    // let a browser show the page the answer are left out.
    const Case cases[] = {
        {"GET", "/api/daily", kPage, 200, allow(kPage)},
        {"GET", "/api/daily", kLocalPage, 200, allow(kLocalPage)},
        {"POST", run + "submission-1", kPage, 202, allow(kPage)},
        // A refusal too, so the page can say why.
        {"POST", run + "bad", kPage, 400, allow(kPage)},
        {"GET", "/api/nothing", kPage, 404, allow(kPage)},
        {"OPTIONS", "/api/runs", kPage, 204, allow(kPage, true)},
        {"OPTIONS", "/api/boards/2026-05-17", kLocalPage, 204, allow(kLocalPage, true)},
        {"GET", "/api/daily", "https://elsewhere.example", 200, {}},
        {"GET", "/api/daily", kPage + ".elsewhere.example", 200, {}},
        {"GET", "/api/daily", kPage + ":8443", 200, {}},
        {"GET", "/api/daily", "http://games.example.org", 200, {}},
        {"GET", "/api/daily", "null", 200, {}},
        {"POST", run + "submission-2", "https://elsewhere.example", 202, {}},
        {"OPTIONS", "/api/runs", "https://elsewhere.example", 204, {}},
        {"GET", "/api/daily", "", 200, {}},
        {"POST", run + "submission-3", "", 202, {}},
        {"GET", "/healthz", kPage, 200, {}},
    };
    for (const auto& c : cases) {
        const std::string what = c.method + " " + c.path + " from " + c.origin;
        httplib::Headers headers;
        // An empty origin stands for a request with no Origin header at all, not for one with an
        // empty value.
        if (!c.origin.empty()) {
            headers.emplace("Origin", c.origin);
        }
        // Called on the spot so that `r` can be const although three branches produce it.
        const auto r = [&] {
            if (c.method == "GET") {
                return client().Get(c.path, headers);
            }
            if (c.method == "POST") {
                return client().Post(c.path, headers, std::string(bytes.begin(), bytes.end()),
                                     "application/octet-stream");
            }
            // What a browser asks before a cross-origin POST whose body is
            // application/octet-stream, a type that isn't exempt from preflight.
            headers.emplace("Access-Control-Request-Method", "POST");
            headers.emplace("Access-Control-Request-Headers", "content-type");
            return client().Options(c.path, headers);
        }();
        ASSERT_TRUE(r) << what;
        EXPECT_EQ(r->status, c.status) << what << ": " << r->body;
        // Compares whole maps, so a header too many fails just like a missing one.
        EXPECT_EQ(corsOf(*r), c.cors) << what;
        // Expected on every /api/ answer, even for an unlisted or absent origin: the answer
        // differs by origin, and a cache must not hand one page's copy to another.
        EXPECT_EQ(r->get_header_value("Vary"), c.path.rfind("/api/", 0) == 0 ? "Origin" : "") << what;
        if (c.status == 204) {
            EXPECT_TRUE(r->body.empty()) << what;
            // HTTP forbids this header on a 204.
            EXPECT_FALSE(r->has_header("Content-Length")) << what;
        }
    }
    // The three POSTs answered with 202; the one with the submission "bad" got a 400 and wasn't
    // queued.
    EXPECT_EQ(store_->pending(), 3u);
}

TEST_F(HttpTest, WithoutPageOriginsTheApiIsForItsOwnPageOnly) {
    start();
    for (const std::string& origin : {kPage, std::string("https://elsewhere.example")}) {
        const auto get = client().Get("/api/daily", {{"Origin", origin}});
        ASSERT_TRUE(get) << origin;
        EXPECT_EQ(get->status, 200) << origin;
        EXPECT_TRUE(corsOf(*get).empty()) << origin;
        // With no list the answer is the same for every origin, so there is nothing for a cache to
        // tell apart.
        EXPECT_FALSE(get->has_header("Vary")) << origin;
        const auto preflight = client().Options("/api/runs", {{"Origin", origin}});
        ASSERT_TRUE(preflight) << origin;
        // Preflights are answered only when origins are listed; otherwise OPTIONS finds no route.
        EXPECT_EQ(preflight->status, 404) << origin;
        EXPECT_TRUE(corsOf(*preflight).empty()) << origin;
    }
}

TEST_F(HttpTest, PreflightsShareAConnectionAndCountAgainstNoLimit) {
    Settings s;
    // Leaves room for one submission, so if any of the five preflights counted, the first POST
    // below would already get a 429.
    s.perAddress = 1;
    s.perPlayer = 100;
    start(s, {kPage});
    const auto bytes = fakeRun(kToday, board_->keyOf(kToday), 1, 1, "h");
    const httplib::Headers page{{"Origin", kPage}};
    auto c = client();
    // All eight requests go over this client's connection, so a badly framed 204 would upset the
    // request after it.
    c.set_keep_alive(true);
    for (int i = 0; i < 5; ++i) {
        const auto r = c.Options("/api/runs", page);
        ASSERT_TRUE(r) << i;
        EXPECT_EQ(r->status, 204) << i;
    }
    const std::string run = "/api/runs?name=R&player=player-one&points=1&submission=submission-";
    const auto first =
        c.Post(run + "1", page, std::string(bytes.begin(), bytes.end()), "application/octet-stream");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 202);
    EXPECT_EQ(c.Options("/api/runs", page)->status, 204);
    const auto second =
        c.Post(run + "2", page, std::string(bytes.begin(), bytes.end()), "application/octet-stream");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->status, 429);
    // The refusal must carry this header as well, or the browser would keep the status and
    // Retry-After from the page.
    EXPECT_EQ(second->get_header_value("Access-Control-Allow-Origin"), kPage);
    EXPECT_FALSE(second->get_header_value("Retry-After").empty());
}

TEST(PageOrigin, OnlyAnOriginAsBrowsersSendItIsTaken) {
    struct Case {
        std::string origin;
        std::string problem;  // a word of the reason; empty when taken
    };
    // Ports are tried at both edges: 65535 is taken, 0 and 65536 are not. The schemes' own ports,
    // 443 for https and 80 for http, are refused because browsers leave them out of the Origin
    // they send, so such an entry could never match.
    const Case cases[] = {
        {"https://games.example.org", ""},
        {"http://localhost:8000", ""},
        {"http://127.0.0.1:65535", ""},
        {"https://[::1]:8443", ""},
        {"https://xn--bcher-kva.example", ""},
        {"", "http"},
        {"games.example.org", "http"},
        {"ftp://games.example.org", "http"},
        {"HTTPS://games.example.org", "http"},
        {"null", "http"},
        {"*", "http"},
        {"https://games.example.org/", "path"},
        {"https://games.example.org/page", "path"},
        {"https://games.example.org?x=1", "path"},
        {"https://games.example.org#top", "path"},
        {"https://me@games.example.org", "user"},
        {"https://", "no host"},
        {"https://:8000", "no host"},
        {"https://Games.example.org", "lower case"},
        {"https://games..example.org", "not a name"},
        {"https://games.example.org.", "not a name"},
        {"https://games_example.org", "not a name"},
        {"https://[::g]", "IPv6"},
        {"https://[::1", "IPv6"},
        {"https://games.example.org:", "port"},
        {"https://games.example.org:0", "port"},
        {"https://games.example.org:08000", "port"},
        {"https://games.example.org:-1", "port"},
        {"https://games.example.org:65536", "port"},
        {"https://games.example.org:80x", "port"},
        {"https://games.example.org:443", "own port"},
        {"http://games.example.org:80", "own port"},
    };
    for (const auto& c : cases) {
        const std::string why = originProblem(c.origin);
        // Needs its own branch, since find("") succeeds on any string and the check below would
        // then pass for every reason.
        if (c.problem.empty()) {
            EXPECT_EQ(why, "") << c.origin;
        } else {
            EXPECT_NE(why.find(c.problem), std::string::npos) << c.origin << ": " << why;
        }
    }
}

}  // namespace
}  // namespace dw::board::test
