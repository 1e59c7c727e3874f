/*
 * Builds the HTTP server around a Board. Each route turns path and query text into arguments,
 * calls one Board method and passes its Reply through send(), which writes it as JSON; recordings
 * go out as raw bytes instead. Errors without a body and exceptions from handlers get JSON answers
 * too, and cross-origin headers are added last, after routing. The handlers hold the Board by
 * reference and run on many threads at once, so it must outlive the server. originProblem stands
 * apart: it checks the form of an origin and touches no server.
 */
#include "board/http.h"

#include "board/bounded_server.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>

namespace dw::board {

namespace {

// A retryAfter of 0 means no Retry-After header. no-store keeps caches from answering with an old
// status or board.
void send(httplib::Response& res, const Reply& r) {
    res.status = r.status;
    if (r.retryAfter > 0) {
        res.set_header("Retry-After", std::to_string(r.retryAfter));
    }
    res.set_header("Cache-Control", "no-store");
    res.set_content(r.body, "application/json");
}

std::optional<std::int64_t> idOf(const std::string& text) {
    std::int64_t n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // Both tests are needed: digits too many for 64 bits set ec, while "12x" parses as 12 and is
    // caught by end stopping early.
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return n;
}

// The address a request came from: the connection's, or, from the one proxy
// the settings trust, the address that proxy added last to X-Forwarded-For.
std::string addressOf(const httplib::Request& req, const std::string& trusted) {
    // The proxy is matched as text, so the setting has to be spelled the way httplib writes the
    // connection's address.
    if (trusted.empty() || req.remote_addr != trusted || !req.has_header("X-Forwarded-For")) {
        return req.remote_addr;
    }
    std::string chain = req.get_header_value("X-Forwarded-For");
    const auto comma = chain.rfind(',');
    // Entries before the last come from further down the chain, possibly from the client itself.
    // "a, b" gives " b", and the spaces are trimmed below.
    std::string last = comma == std::string::npos ? chain : chain.substr(comma + 1);
    const auto first = last.find_first_not_of(' ');
    const auto end = last.find_last_not_of(' ');
    // A blank last entry falls back to the connection's own address.
    return first == std::string::npos ? req.remote_addr : last.substr(first, end - first + 1);
}

std::string statusWords(int status) {
    switch (status) {
    case 400: return "a request the board cannot read";
    case 404: return "nothing here";
    case 405: return "not a method this address takes";
    case 413: return "the request is over the board's size limit";
    case 414: return "the address is too long";
    default: return status >= 500 ? "the board failed; try again later" : "refused";
    }
}

bool isApi(const httplib::Request& req) {
    // Searching backwards from position 0 can match at the start alone, which makes this a prefix
    // test.
    return req.path.rfind("/api/", 0) == 0;
}

// The cross-origin headers of an API answer: only for a listed origin, so no
// other page can read the board's answers in its visitor's browser.
void allowOrigin(const std::vector<std::string>& origins, const httplib::Request& req,
                 httplib::Response& res) {
    if (origins.empty() || !isApi(req)) {
        return;
    }
    if (res.status == 204) {
        res.headers.erase("Content-Length");  // httplib adds one; a 204 has none
    }
    // Set whatever the Origin, so a cache never hands one origin's answer to another.
    res.set_header("Vary", "Origin");
    const std::string origin = req.get_header_value("Origin");
    // An exact text match: a listed origin with a capital or a trailing slash would never equal
    // what a browser sends, which is why originProblem is strict about form.
    if (std::find(origins.begin(), origins.end(), origin) == origins.end()) {
        return;
    }
    res.set_header("Access-Control-Allow-Origin", origin);
    // The page waits as long as a refusal over the limit says.
    res.set_header("Access-Control-Expose-Headers", "Retry-After");
    if (req.method == "OPTIONS") {
        res.set_header("Access-Control-Allow-Methods", "GET, POST");
        res.set_header("Access-Control-Allow-Headers", "Content-Type");
        res.set_header("Access-Control-Max-Age", "600");
    }
}

// Returns the end of a sentence about the host, or an empty string when it is acceptable. The host
// still has its brackets if it is an IPv6 address, but no port.
std::string hostProblem(std::string_view host) {
    if (host.empty()) {
        return "has no host";
    }
    if (host.front() == '[') {
        in6_addr a{};
        // For a lone "[" the length wraps round to a huge value, substr cuts that to nothing, and
        // the test of host.back() refuses the host. Case is tested separately because inet_pton
        // takes capitals too.
        const std::string inside(host.substr(1, host.size() - 2));
        const bool lower =
            std::none_of(inside.begin(), inside.end(), [](char c) { return c >= 'A' && c <= 'F'; });
        return host.back() == ']' && lower && ::inet_pton(AF_INET6, inside.c_str(), &a) == 1
                   ? ""
                   : "has a host that is not an IPv6 address in lower case";
    }
    if (std::any_of(host.begin(), host.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
        return "has capitals in its host; browsers send it in lower case";
    }
    const bool chars = std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    });
    // IPv4 addresses pass as names do, being digits and dots. An underscore or a non-ASCII letter
    // is refused.
    if (!chars || host.front() == '.' || host.back() == '.' || host.find("..") != std::string_view::npos) {
        return "has a host that is not a name or an address";
    }
    return "";
}

}  // namespace

std::string originProblem(std::string_view origin) {
    std::string_view rest = origin;
    std::string_view defaultPort;
    if (rest.rfind("https://", 0) == 0) {
        rest.remove_prefix(8);
        defaultPort = "443";
    } else if (rest.rfind("http://", 0) == 0) {
        rest.remove_prefix(7);
        defaultPort = "80";
    } else {
        return "is not http:// or https:// (in lower case)";
    }
    if (rest.find_first_of("/?#") != std::string_view::npos) {
        return "has a path; an origin ends with its host or its port";
    }
    // Tested before the split at the colon, which would take "user:pw@host" for a host "user" with
    // a bad port.
    if (rest.find('@') != std::string_view::npos) {
        return "has a user name";
    }
    // An IPv6 address has colons of its own; the port's comes after its bracket.
    const auto close = rest.rfind(']');
    // In "localhost:8080" the search starts at 0 and finds 9; in "[x]:80" it starts at the
    // bracket, 2, and finds 3. With no colon, substr(0, npos) below takes the whole rest as host.
    const auto colon = rest.find(':', close == std::string_view::npos ? 0 : close);
    if (auto why = hostProblem(rest.substr(0, colon)); !why.empty()) {
        return why;
    }
    if (colon == std::string_view::npos) {
        return "";
    }
    const std::string_view port = rest.substr(colon + 1);
    int n = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), n);
    // An empty port sets ec, so port.front() is read only when there is a character. "080" fails
    // on its leading zero, "80a" on end, "70000" on the range.
    if (ec != std::errc() || end != port.data() + port.size() || port.front() == '0' || n < 1 || n > 65535) {
        return "has a port that is not 1 to 65535";
    }
    if (port == defaultPort) {
        return "names its scheme's own port; browsers leave it out";
    }
    return "";
}

std::unique_ptr<httplib::Server> makeServer(Board& board, const HttpSettings& http) {
    auto svr = std::make_unique<BoundedServer>(http.maxHead, board.settings().maxBody);
    // httplib calls this when it starts listening, perhaps after the caller's settings are gone,
    // hence the copy of http.
    svr->new_task_queue = [http] { return boundedPool(http.threads, http.queued); };
    // The limit on the body itself, answered with 413. The stream's own budget is looser, leaving
    // room for chunk framing.
    svr->set_payload_max_length(board.settings().maxBody);
    svr->set_read_timeout(http.timeout, 0);
    svr->set_write_timeout(http.timeout, 0);
    svr->set_keep_alive_max_count(static_cast<std::size_t>(http.keepAlive));
    svr->set_keep_alive_timeout(http.keepAliveSeconds);
    // Small answers on kept-alive connections: without this each waits for
    // the client's delayed ACK.
    svr->set_tcp_nodelay(true);

    if (!http.pageOrigins.empty()) {
        // A preflight is answered here, before the board: it never counts
        // against a limit. Its headers are added with every API answer's.
        svr->Options(R"(/api/.*)", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
        svr->set_post_routing_handler(
            [origins = http.pageOrigins](const httplib::Request& req, httplib::Response& res) {
                allowOrigin(origins, req, res);
            });
    }

    svr->Get("/healthz", [](const httplib::Request&, httplib::Response& res) {
        send(res, {200, "{\"ok\":true}"});
    });
    svr->Get("/api/daily",
             [&board](const httplib::Request&, httplib::Response& res) { send(res, board.daily()); });
    svr->Post("/api/runs", [&board](const httplib::Request& req, httplib::Response& res) {
        // The recording is a view into req.body, not a copy, so it is valid only while this
        // handler runs.
        Submission s{req.get_param_value("name"),
                     req.get_param_value("player"),
                     req.get_param_value("submission"),
                     req.get_param_value("points"),
                     addressOf(req, board.settings().trustedProxy),
                     {reinterpret_cast<const std::uint8_t*>(req.body.data()), req.body.size()}};
        send(res, board.submit(std::move(s)));
    });
    svr->Get(R"(/api/runs/(\d+))", [&board](const httplib::Request& req, httplib::Response& res) {
        const auto id = idOf(req.matches[1]);
        send(res, id ? board.runStatus(*id) : error(404, "no such run"));
    });
    svr->Get(R"(/api/runs/(\d+)/recording)", [&board](const httplib::Request& req, httplib::Response& res) {
        const auto id = idOf(req.matches[1]);
        const auto bytes = id ? board.recording(*id) : std::nullopt;
        // An id too large to parse and an id the store gives no recording for get the same 404.
        // Past this point id is known to hold a value.
        if (!bytes) {
            send(res, error(404, "no verified run with that id"));
            return;
        }
        res.set_header("Content-Disposition", "attachment; filename=\"run-" + std::to_string(*id) + ".dwr\"");
        res.set_content(std::string(bytes->begin(), bytes->end()), "application/octet-stream");
    });
    // Has to be registered before the pattern below, which would also match "best" and pass it on
    // as a date; httplib takes the first route that fits.
    svr->Get("/api/boards/best",
             [&board](const httplib::Request&, httplib::Response& res) { send(res, board.best()); });
    svr->Get(R"(/api/boards/([^/]+))", [&board](const httplib::Request& req, httplib::Response& res) {
        send(res, board.board(req.matches[1], req.get_param_value("around")));
    });

    svr->set_file_extension_and_mimetype_mapping("webmanifest", "application/manifest+json");
    // An empty site mounts no files and leaves the API alone. A bad folder stops the server from
    // being made, rather than showing up later as 404s.
    if (!http.site.empty() && !svr->set_mount_point("/", http.site)) {
        throw std::runtime_error(http.site + ": not a folder the board can serve");
    }
    svr->set_error_handler([](const httplib::Request&, httplib::Response& res) {
        // Replies that already carry a body, such as "no such run", keep their own words; this
        // fills in for errors httplib raises itself, such as an unknown path.
        if (res.body.empty()) {
            const int status = res.status;
            send(res, error(status, statusWords(status)));
        }
    });
    svr->set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, const std::exception_ptr& ep) {
            std::string why = "unknown";
            try {
                // Rethrowing is the way to get at the exception's type. Its text goes to stderr
                // alone, and the client gets a general message; something not derived from
                // std::exception is logged as "unknown".
                std::rethrow_exception(ep);
            } catch (const std::exception& e) {
                why = e.what();
            } catch (...) {
            }
            std::fprintf(stderr, "drizzlewick-board: a request failed: %s\n", why.c_str());
            send(res, error(500, "the board failed; try again later"));
        });
    return svr;
}

}  // namespace dw::board
