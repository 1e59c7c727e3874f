/*
 * Serves each accepted connection on a pool thread and bounds what it may send. The accepting
 * thread queues jobs in BoundedPool; a worker's job reaches process_and_close_socket, which wraps
 * the socket in one BoundedStream for the connection's whole life. Before each request the loop
 * renews the stream's byte budget, and httplib then parses through read(), which draws on it. The
 * workers share one queue under one mutex, while a stream stays with one thread and needs no lock.
 */
#include "board/bounded_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace dw::board {

namespace {

// True also when poll reports an error or a hangup, so the recv or send that follows gets to see
// it. Five seconds and no microseconds become 5000 ms.
bool waitFor(socket_t sock, short events, time_t sec, time_t usec) {
    pollfd p{sock, events, 0};
    const int ms = static_cast<int>(sec * 1000 + usec / 1000);
    int rc = 0;
    do {
        rc = ::poll(&p, 1, ms);
    } while (rc < 0 && errno == EINTR);
    return rc > 0;
}

std::string addressOf(const sockaddr_storage& a) {
    char text[INET6_ADDRSTRLEN] = {};
    if (a.ss_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(a).sin_addr, text, sizeof text);
    } else if (a.ss_family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(a).sin6_addr, text, sizeof text);
    }
    return text;
}

int portOf(const sockaddr_storage& a) {
    if (a.ss_family == AF_INET) {
        return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
    }
    return a.ss_family == AF_INET6 ? ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port) : 0;
}

// The socket as httplib reads it, buffered, giving out no more than the
// head's limit until the blank line that ends the head, then no more than a
// body's limit (with room for chunked framing).
class BoundedStream : public httplib::Stream {
public:
    BoundedStream(socket_t sock, time_t readSec, time_t writeSec)
        : sock_(sock), readSec_(readSec), writeSec_(writeSec) {}

    // Leaves begin_ and end_ alone: bytes received past the last request are the start of the
    // next. Clearing tail_ keeps the old request's last bytes from counting towards a blank line
    // in the new one.
    void newRequest(std::size_t maxHead, std::size_t maxBody) {
        left_ = maxHead;
        maxBody_ = maxBody;
        inHead_ = true;
        tail_ = 0;
    }
    bool pending() const { return begin_ < end_; }

    bool is_readable() const override { return pending() || waitFor(sock_, POLLIN, readSec_, 0); }
    bool is_writable() const override { return waitFor(sock_, POLLOUT, writeSec_, 0); }

    ssize_t read(char* ptr, std::size_t size) override {
        // The budget is spent: no blank line came within the head's limit, or the body outgrew its
        // own. httplib sees a failed read.
        if (left_ == 0) {
            return -1;
        }
        if (!pending()) {
            if (!is_readable()) {
                return -1;
            }
            const ssize_t n = ::recv(sock_, buffer_, sizeof buffer_, 0);
            if (n <= 0) {
                return n;
            }
            begin_ = 0;
            end_ = static_cast<std::size_t>(n);
        }
        // With 4096 bytes asked for, 300 buffered and 100 left in the budget, 100 go out.
        std::size_t n = std::min({size, end_ - begin_, left_});
        bool headEnds = false;
        if (inHead_) {
            // Give out the head up to its blank line, then count the body's own.
            for (std::size_t i = 0; i < n; ++i) {
                // tail_ carries over between calls, so a CR LF CR LF split across two reads is
                // still found; the mask keeps the last four bytes.
                tail_ = tail_ << 8 | static_cast<unsigned char>(buffer_[begin_ + i]);
                if ((tail_ & 0xffffffffu) == 0x0d0a0d0au) {
                    // Stop right after the blank line, since the bytes behind it are charged to
                    // the body's budget.
                    n = i + 1;
                    headEnds = true;
                    break;
                }
            }
        }
        std::memcpy(ptr, buffer_ + begin_, n);
        begin_ += n;
        if (headEnds) {
            inHead_ = false;
            left_ = maxBody_;
        } else {
            left_ -= n;
        }
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, std::size_t size) override {
        if (!is_writable()) {
            return -1;
        }
        // MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising SIGPIPE,
        // which by default ends the process. The count returned may be below size.
        return ::send(sock_, ptr, size, MSG_NOSIGNAL);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override { name(::getpeername, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { name(::getsockname, ip, port); }
    socket_t socket() const override { return sock_; }

private:
    template <class F>
    void name(F get, std::string& ip, int& port) const {
        sockaddr_storage a{};
        socklen_t len = sizeof a;
        if (get(sock_, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
            ip = addressOf(a);
            port = portOf(a);
        }
    }

    socket_t sock_;
    time_t readSec_;
    time_t writeSec_;
    char buffer_[4096];
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::size_t left_ = 0;
    std::size_t maxBody_ = 0;
    bool inHead_ = true;
    std::uint64_t tail_ = 0;
};

class BoundedPool : public httplib::TaskQueue {
public:
    BoundedPool(int threads, int queued) : max_(static_cast<std::size_t>(queued)) {
        for (int i = 0; i < threads; ++i) {
            // Started in the constructor's body, when the mutex and conditions declared after
            // threads_ already exist.
            threads_.emplace_back([this] { run(); });
        }
    }
    void enqueue(std::function<void()> fn) override {
        {
            std::unique_lock lock(mutex_);
            // With max_ at 256, a 257th waiting job blocks here until run() takes one out or
            // shutdown begins. max_ must be at least 1 for a job to get in while the pool runs.
            room_.wait(lock, [&] { return jobs_.size() < max_ || shutdown_; });
            jobs_.push_back(std::move(fn));
        }
        ready_.notify_one();
    }
    void shutdown() override {
        {
            const std::lock_guard lock(mutex_);
            shutdown_ = true;
        }
        ready_.notify_all();
        room_.notify_all();
        for (auto& t : threads_) {
            t.join();
        }
    }

private:
    void run() {
        for (;;) {
            std::function<void()> fn;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [&] { return !jobs_.empty() || shutdown_; });
                // An empty queue here means shutdown, so jobs queued before it are still run.
                if (jobs_.empty()) {
                    return;
                }
                fn = std::move(jobs_.front());
                jobs_.pop_front();
            }
            room_.notify_one();
            // Runs outside the lock, or one slow connection would hold up the other workers and
            // enqueue().
            fn();
        }
    }

    std::size_t max_;
    std::vector<std::thread> threads_;
    std::deque<std::function<void()>> jobs_;
    bool shutdown_ = false;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable room_;
};

}  // namespace

// httplib's own loop over a kept-alive connection, over the bounded stream.
bool BoundedServer::process_and_close_socket(socket_t sock) {
    BoundedStream strm(sock, read_timeout_sec_, write_timeout_sec_);
    bool ret = false;
    for (std::size_t count = keep_alive_max_count_;
         count > 0 && svr_sock_ != INVALID_SOCKET &&
         (strm.pending() || waitFor(sock, POLLIN, keep_alive_timeout_sec_, 0));
         --count) {
        // A body may come chunked: room for its framing beside its bytes.
        strm.newRequest(maxHead_, maxBody_ + maxBody_ / 4 + 4096);
        bool closed = false;
        // A count of 1 marks the last request allowed on this connection, so httplib closes it
        // afterwards.
        ret = process_request(strm, count == 1, closed, nullptr);
        if (!ret || closed) {
            break;
        }
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ret;
}

httplib::TaskQueue* boundedPool(int threads, int queued) {
    return new BoundedPool(threads, queued);
}

}  // namespace dw::board
