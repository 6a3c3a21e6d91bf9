#pragma once

#include <QObject>

#include <functional>
#include <optional>
#include <string>

class QLocalServer;

namespace kestrova {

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

    // `runtimeDir`: $XDG_RUNTIME_DIR; without one a private folder
    // "/tmp/kestrova-<uid>" stands in when it is ours and closed to others.
    explicit SingleInstance(std::optional<std::string> runtimeDir, QObject* parent = nullptr);
    ~SingleInstance() override;

    Role claim();
    std::string lockPath() const { return folder_ + "/" + name + ".lock"; }
    std::string socketPath() const { return folder_ + "/" + name + ".sock"; }

    // In the first copy: a later copy asked to show the window.
    std::function<void()> onShow;

private:
    bool tellFirst() const;

    std::string folder_;
    int lockFd_ = -1;
    QLocalServer* server_ = nullptr;
};

}  // namespace kestrova
