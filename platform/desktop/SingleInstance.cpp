#include "platform/desktop/SingleInstance.h"

#include "core/Scheduler.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kestrova {

namespace {

constexpr int connectTries = 20;
constexpr int waitMs = 100;

// A folder only this user can enter: made when missing, refused when it is a
// link, someone else's, or open to others.
bool privateFolder(const std::string& folder) {
    ::mkdir(folder.c_str(), 0700);
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

}  // namespace

SingleInstance::SingleInstance(std::optional<std::string> runtimeDir, Scheduler& scheduler, QObject* parent)
    : QObject(parent), scheduler_(scheduler) {
    if (runtimeDir && !runtimeDir->empty() && runtimeDir->front() == '/')
        folder_ = *runtimeDir;
    else
        folder_ = "/tmp/kestrova-" + std::to_string(::getuid());
}

SingleInstance::~SingleInstance() {
    for (const auto& [socket, deadline] : clients_) scheduler_.cancel(deadline);
    if (server_) server_->close();
    if (lockFd_ >= 0) ::close(lockFd_);
}

SingleInstance::Role SingleInstance::claim() {
    if (lockFd_ >= 0) return Role::first;
    struct stat st {};
    if (::lstat(folder_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0) {
        if (!privateFolder(folder_)) return Role::unchecked;
    }
    const int fd = ::open(lockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return Role::unchecked;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool taken = errno == EWOULDBLOCK;
        ::close(fd);
        if (!taken) return Role::unchecked;
        tellFirst();
        return Role::second;
    }
    lockFd_ = fd;
    // Holding the lock, any socket left here is a dead copy's.
    QLocalServer::removeServer(QString::fromStdString(socketPath()));
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(QString::fromStdString(socketPath()))) return Role::first;
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::serve);
    return Role::first;
}

void SingleInstance::serve() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (clients_.size() >= static_cast<std::size_t>(maxClients)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Dropped after a while whatever it sent: one that connects and says
        // nothing must not keep its descriptor for ever.
        clients_[socket] = scheduler_.after(requestSeconds, [this, guard = QPointer(socket)] {
            if (guard) drop(guard);
        });
        // A request is one short line; whoever sends more without an end of
        // line is cut off before it can grow our memory.
        socket->setReadBufferSize(maxRequestBytes);
        auto read = [this, socket] {
            while (socket->canReadLine())
                if (socket->readLine(maxRequestBytes).trimmed() == "show" && onShow) onShow();
            if (socket->bytesAvailable() >= maxRequestBytes) drop(socket);
        };
        connect(socket, &QLocalSocket::readyRead, this, read);
        connect(socket, &QLocalSocket::disconnected, this, [this, socket, read] {
            read();
            drop(socket);
        });
    }
}

void SingleInstance::drop(QLocalSocket* socket) {
    const auto it = clients_.find(socket);
    if (it == clients_.end()) return;
    scheduler_.cancel(it->second);
    clients_.erase(it);
    socket->abort();
    socket->deleteLater();
}

bool SingleInstance::tellFirst() const {
    // The first copy may hold the lock an instant before it listens.
    for (int i = 0; i < connectTries; ++i) {
        QLocalSocket socket;
        socket.connectToServer(QString::fromStdString(socketPath()));
        if (socket.waitForConnected(waitMs)) {
            socket.write("show\n");
            const bool sent = socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
            return sent;
        }
        ::usleep(waitMs * 1000);
    }
    return false;
}

}  // namespace kestrova
