#include "board/http.h"

#include "board/bounded_server.h"

#include <charconv>

namespace dw::board {

namespace {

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
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return n;
}

// The address a request came from: the connection's, or, from the one proxy
// the settings trust, the address that proxy added last to X-Forwarded-For.
std::string addressOf(const httplib::Request& req, const std::string& trusted) {
    if (trusted.empty() || req.remote_addr != trusted || !req.has_header("X-Forwarded-For")) {
        return req.remote_addr;
    }
    std::string chain = req.get_header_value("X-Forwarded-For");
    const auto comma = chain.rfind(',');
    std::string last = comma == std::string::npos ? chain : chain.substr(comma + 1);
    const auto first = last.find_first_not_of(' ');
    const auto end = last.find_last_not_of(' ');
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

}  // namespace

std::unique_ptr<httplib::Server> makeServer(Board& board, const HttpSettings& http) {
    auto svr = std::make_unique<BoundedServer>(http.maxHead, board.settings().maxBody);
    svr->new_task_queue = [http] { return boundedPool(http.threads, http.queued); };
    svr->set_payload_max_length(board.settings().maxBody);
    svr->set_read_timeout(http.timeout, 0);
    svr->set_write_timeout(http.timeout, 0);
    svr->set_keep_alive_max_count(static_cast<std::size_t>(http.keepAlive));
    svr->set_keep_alive_timeout(http.keepAliveSeconds);
    // Small answers on kept-alive connections: without this each waits for
    // the client's delayed ACK.
    svr->set_tcp_nodelay(true);

    svr->Get("/healthz", [](const httplib::Request&, httplib::Response& res) {
        send(res, {200, "{\"ok\":true}"});
    });
    svr->Get("/api/daily",
             [&board](const httplib::Request&, httplib::Response& res) { send(res, board.daily()); });
    svr->Post("/api/runs", [&board](const httplib::Request& req, httplib::Response& res) {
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
        if (!bytes) {
            send(res, error(404, "no verified run with that id"));
            return;
        }
        res.set_header("Content-Disposition", "attachment; filename=\"run-" + std::to_string(*id) + ".dwr\"");
        res.set_content(std::string(bytes->begin(), bytes->end()), "application/octet-stream");
    });
    svr->Get("/api/boards/best",
             [&board](const httplib::Request&, httplib::Response& res) { send(res, board.best()); });
    svr->Get(R"(/api/boards/([^/]+))", [&board](const httplib::Request& req, httplib::Response& res) {
        send(res, board.board(req.matches[1], req.get_param_value("around")));
    });

    svr->set_file_extension_and_mimetype_mapping("webmanifest", "application/manifest+json");
    if (!http.site.empty() && !svr->set_mount_point("/", http.site)) {
        throw std::runtime_error(http.site + ": not a folder the board can serve");
    }
    svr->set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty()) {
            const int status = res.status;
            send(res, error(status, statusWords(status)));
        }
    });
    svr->set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, const std::exception_ptr& ep) {
            std::string why = "unknown";
            try {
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
