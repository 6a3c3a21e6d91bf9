#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

class QLocalServer;
class QLocalSocket;

namespace kestrova {

class Scheduler;

// One running copy per user. The copy that holds an flock on
// "<folder>/app.kestrova.Kestrova.lock" is the first and listens on a local
// socket beside it; a later copy finds the lock taken, sends "show" to that
// socket and should end. The folder is the user's private runtime folder,
// never a shared one, so no other user can take the name or answer in our
// place.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    enum class Role {
        first,      // holds the lock and listens for show requests
        second,     // another copy runs and was asked to show itself
        unchecked,  // the lock could not be taken or made: run without the check
    };

    static constexpr const char* name = "app.kestrova.Kestrova";
    // The longest request line read; a connection that sends more without
    // a line end is dropped.
    static constexpr qint64 maxRequestBytes = 4096;
    // A connection is dropped this long after it came, request or not: a
    // request is one short line sent at once.
    static constexpr double requestSeconds = 5;
    // Connections kept at once; one more is closed as it comes, so idle
    // clients cannot use up our descriptors.
    static constexpr int maxClients = 32;

    // `runtimeDir`: $XDG_RUNTIME_DIR; without one a private folder
    // "/tmp/kestrova-<uid>" stands in when it is ours and closed to others.
    // `scheduler` times the connections out; it outlives this object.
    SingleInstance(std::optional<std::string> runtimeDir, Scheduler& scheduler, QObject* parent = nullptr);
    ~SingleInstance() override;

    Role claim();
    std::string lockPath() const { return folder_ + "/" + name + ".lock"; }
    std::string socketPath() const { return folder_ + "/" + name + ".sock"; }

    // In the first copy: a later copy asked to show the window.
    std::function<void()> onShow;

private:
    bool tellFirst() const;
    void serve();
    void drop(QLocalSocket* socket);  // once per client, however it goes

    std::string folder_;
    Scheduler& scheduler_;
    std::map<QLocalSocket*, std::uint64_t> clients_;  // each with the timer that drops it
    int lockFd_ = -1;
    QLocalServer* server_ = nullptr;
};

}  // namespace kestrova
