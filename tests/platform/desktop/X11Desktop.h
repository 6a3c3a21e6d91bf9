#pragma once

#include "platform/desktop/XcbReplies.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::test {

// What a window manager, a tray and applications put on a display, in
// small: windows that name their process and class, and the root's
// properties. Each call waits until the server has carried it out.
class X11Desktop {
public:
    explicit X11Desktop(const std::string& name) : display_(Xcb::open(name)) {}
    bool ready() const { return display_.has_value(); }

    // A window stating `pid` as its process; `types` are _NET_WM_WINDOW_TYPE's atoms by name.
    xcb_window_t window(std::uint32_t pid, const std::string& instance = "", const std::string& windowClass = "",
                        const std::vector<const char*>& types = {}) {
        xcb_connection_t* c = display_->get();
        const xcb_window_t w = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, display_->screen->root, 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, display_->screen->root_visual, 0, nullptr);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, made("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
        if (!instance.empty()) {
            const std::string both = instance + '\0' + windowClass + '\0';
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                                static_cast<std::uint32_t>(both.size()), both.data());
        }
        if (!types.empty()) {
            std::vector<xcb_atom_t> atoms;
            for (const char* t : types) atoms.push_back(made(t));
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, made("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32,
                                static_cast<std::uint32_t>(atoms.size()), atoms.data());
        }
        roundTrip();
        return w;
    }
    // The root's `property` names these windows (_NET_ACTIVE_WINDOW, _NET_CLIENT_LIST, ...).
    void rootWindows(const char* property, const std::vector<xcb_window_t>& windows) {
        xcb_change_property(display_->get(), XCB_PROP_MODE_REPLACE, display_->screen->root, made(property),
                            XCB_ATOM_WINDOW, 32, static_cast<std::uint32_t>(windows.size()), windows.data());
        roundTrip();
    }
    // The window states `machine` as its WM_CLIENT_MACHINE.
    void clientMachine(xcb_window_t w, const std::string& machine) {
        xcb_change_property(display_->get(), XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING,
                            8, static_cast<std::uint32_t>(machine.size()), machine.data());
        roundTrip();
    }
    // The server keeps this client's windows after its connection closes.
    void keepWindowsAfterExit() {
        xcb_set_close_down_mode(display_->get(), XCB_CLOSE_DOWN_RETAIN_PERMANENT);
        roundTrip();
    }
    void ownSelection(const char* selection, xcb_window_t w) {
        xcb_set_selection_owner(display_->get(), w, made(selection), XCB_CURRENT_TIME);
        roundTrip();
    }

private:
    xcb_atom_t made(const char* name) {
        const auto cookie = xcb_intern_atom(display_->get(), 0, static_cast<std::uint16_t>(std::strlen(name)), name);
        Xcb::Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(display_->get(), cookie, nullptr));
        return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }
    void roundTrip() {
        xcb_connection_t* c = display_->get();
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    std::optional<Xcb::Display> display_;
};

// Makes `pid` the next pid the kernel gives: only in a pid namespace of our own.
inline bool nextPidIs(pid_t pid) {
    const int fd = ::open("/proc/sys/kernel/ns_last_pid", O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const std::string last = std::to_string(pid - 1);
    const bool written = ::write(fd, last.data(), last.size()) == static_cast<ssize_t>(last.size());
    ::close(fd);
    return written;
}

// A client of the display in a process of its own: `draw` runs in a forked
// child on a connection of the child's, and the window it gives is held
// until this ends, so the server knows that window's client as the child.
// The child keeps none of our descriptors, so it holds no connection but
// its own; without `draw` it connects to nothing. A `pid` makes it that
// pid, the next the kernel gives: only in a pid namespace of our own.
class ChildClient {
public:
    ChildClient(const std::string& display, const std::function<xcb_window_t(X11Desktop&)>& draw,
                pid_t pid = 0) {
        int said[2], hold[2];
        if (::pipe(said) != 0) return;
        if (::pipe(hold) != 0) {
            ::close(said[0]);
            ::close(said[1]);
            return;
        }
        if (pid > 0 && !nextPidIs(pid)) {
            for (const int fd : {said[0], said[1], hold[0], hold[1]}) ::close(fd);
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            // Our two ends, moved above everything inherited, are all it keeps.
            const int says = ::fcntl(said[1], F_DUPFD, 1000), held = ::fcntl(hold[0], F_DUPFD, 1001);
            ::close_range(3, 999, 0);
            ::close_range(1002, ~0U, 0);
            xcb_window_t w = XCB_WINDOW_NONE;
            std::optional<X11Desktop> own;
            if (draw) {
                own.emplace(display);
                if (own->ready()) w = draw(*own);
            }
            (void)!::write(says, &w, sizeof w);
            char c;
            while (::read(held, &c, 1) > 0) {
            }
            ::_exit(0);
        }
        ::close(said[1]);
        ::close(hold[0]);
        hold_ = hold[1];
        if (pid_ < 0 || ::read(said[0], &window_, sizeof window_) != static_cast<ssize_t>(sizeof window_))
            window_ = XCB_WINDOW_NONE;
        ::close(said[0]);
    }
    ~ChildClient() { end(); }
    ChildClient(const ChildClient&) = delete;
    ChildClient& operator=(const ChildClient&) = delete;
    pid_t pid() const { return pid_; }
    xcb_window_t window() const { return window_; }
    // Lets the child exit, and reaps it.
    void end() {
        if (hold_ >= 0) ::close(hold_);
        hold_ = -1;
        if (pid_ > 0 && !reaped_) ::waitpid(pid_, nullptr, 0);
        reaped_ = true;
    }

private:
    pid_t pid_ = -1;
    int hold_ = -1;
    bool reaped_ = false;
    xcb_window_t window_ = XCB_WINDOW_NONE;
};

// A client of the display whose worker, forked from it, keeps the
// client's connection without ever opening one, as a program's forked
// helper does. The worker gets `pid`, the next the kernel gives (only in a
// pid namespace of our own). The client may leave first; the worker ends
// with this.
class ClientWithWorker {
public:
    ClientWithWorker(const std::string& display, pid_t pid) {
        int said[2] = {-1, -1}, client[2] = {-1, -1}, worker[2] = {-1, -1};
        if (::pipe(said) != 0 || ::pipe(client) != 0 || ::pipe(worker) != 0) {
            for (const int fd : {said[0], said[1], client[0], client[1], worker[0], worker[1]})
                if (fd >= 0) ::close(fd);
            return;
        }
        client_ = ::fork();
        if (client_ == 0) {
            const int says = ::fcntl(said[1], F_DUPFD, 1000), held = ::fcntl(client[0], F_DUPFD, 1001),
                      workerHeld = ::fcntl(worker[0], F_DUPFD, 1002);
            ::close_range(3, 999, 0);
            ::close_range(1003, ~0U, 0);
            X11Desktop own(display);
            pid_t forked = -1;
            if (own.ready() && nextPidIs(pid)) forked = ::fork();
            if (forked == 0) {
                ::close(says);
                ::close(held);
                char c;
                while (::read(workerHeld, &c, 1) > 0) {
                }
                ::_exit(0);
            }
            (void)!::write(says, &forked, sizeof forked);
            char c;
            while (::read(held, &c, 1) > 0) {
            }
            ::_exit(0);
        }
        ::close(said[1]);
        ::close(client[0]);
        ::close(worker[0]);
        clientHold_ = client[1];
        workerHold_ = worker[1];
        if (client_ < 0 || ::read(said[0], &worker_, sizeof worker_) != static_cast<ssize_t>(sizeof worker_))
            worker_ = -1;
        ::close(said[0]);
    }
    ~ClientWithWorker() {
        endClient();
        if (workerHold_ >= 0) ::close(workerHold_);
        // Adopted by us, the first process of the namespace, once the client left.
        if (worker_ > 0) ::waitpid(worker_, nullptr, 0);
    }
    ClientWithWorker(const ClientWithWorker&) = delete;
    ClientWithWorker& operator=(const ClientWithWorker&) = delete;
    pid_t client() const { return client_; }
    pid_t worker() const { return worker_; }
    // The client leaves; its worker keeps the connection.
    void endClient() {
        if (clientHold_ >= 0) ::close(clientHold_);
        clientHold_ = -1;
        if (client_ > 0) ::waitpid(client_, nullptr, 0);
        client_ = -1;
    }

private:
    pid_t client_ = -1, worker_ = -1;
    int clientHold_ = -1, workerHold_ = -1;
};

}  // namespace kestrova::test
