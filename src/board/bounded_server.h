// httplib's server with bounds it lacks: a request's head (its line and
// headers together) is read up to a limit, and accepted connections wait
// for a thread in a queue of fixed length.
#pragma once

#include <httplib.h>

#include <cstddef>

namespace dw::board {

class BoundedServer : public httplib::Server {
public:
    BoundedServer(std::size_t maxHead, std::size_t maxBody) : maxHead_(maxHead), maxBody_(maxBody) {}

private:
    bool process_and_close_socket(socket_t sock) override;

    std::size_t maxHead_;
    std::size_t maxBody_;
};

// A thread pool whose queue makes the accepting thread wait when full, so a
// flood of connections waits in the kernel's backlog, not in memory.
httplib::TaskQueue* boundedPool(int threads, int queued);

}  // namespace dw::board
