// The board's HTTP side: its routes, the site's files and the limits set on
// every connection.
#pragma once

#include "board/board.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace httplib {
class Server;
}

namespace dw::board {

struct HttpSettings {
    std::string site;  // the page's folder; nothing served but what is under it
    // Each connection holds a thread while it is open, so there are more
    // threads than a busy board has clients, and a connection is let go
    // after a few requests or a second idle.
    int threads = 64;    // connections served at once
    int queued = 256;    // accepted connections waiting for a thread; then accepting waits
    int timeout = 5;     // seconds a read or a write may wait
    int keepAlive = 20;  // requests on one connection
    int keepAliveSeconds = 1;
    std::size_t maxHead = std::size_t{16} * 1024;  // a request's line and headers together
    // Origins whose pages may call the API from another host, each as a
    // browser sends it in Origin; none keeps the API to its own origin.
    std::vector<std::string> pageOrigins;
};

// Why `origin` is not one a browser would send for a page (empty if it is).
std::string originProblem(std::string_view origin);

std::unique_ptr<httplib::Server> makeServer(Board& board, const HttpSettings& http);

}  // namespace dw::board
